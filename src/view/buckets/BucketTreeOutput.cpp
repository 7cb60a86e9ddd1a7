#include "view/buckets/BucketTreeOutput.h"

#include "view/NodeRenderers.h"
#include "view/SiblingOrder.h"
#include "view/buckets/FilterBucket.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

// Both walks keep a stack of their own: a chain of components can outgrow the call stack.

namespace alm {

using namespace artifactservice::view;
using nlohmann::json;

namespace {

void sortBucket(FilterBucket& bucket) {
    if (bucket.placement == FilterBucket::Placement::ByFile)
        sortSiblings(bucket.children, compareViewChildren,
                     [](const auto& child) { return SiblingKey(child->file, child->label); });
    auto& members = bucket.members;
    sortSiblings(members, compareViewChildren);
    members.erase(std::unique(members.begin(), members.end()), members.end());
}

/// Appends a node, and returns its number. Parent 0 stands for none.
std::size_t append(json& output, const INodeRenderer& renderer, std::size_t parent) {
    auto& node = output.emplace_back();
    renderer.render(node);
    node["_Id"] = output.size();
    node["Parent"] = parent == 0 ? json() : json(parent);
    return output.size();
}

std::size_t bucketToJson(const FilterBucket& bucket, json& output, std::size_t parent) {
    if (bucket.file)
        return append(output, ap::ArtifactNodeRenderer(bucket.file), parent);
    const auto number =
        append(output, BasicNodeRenderer(bucket.type, bucket.label, bucket.id), parent);
    // In this format every bucket counts as a file.
    output.back()["IsFile"] = true;
    return number;
}

} // namespace

void sortTree(FilterBucket& root) {
    std::vector<FilterBucket*> pending{&root};
    std::unordered_set<const FilterBucket*> seen;
    while (!pending.empty()) {
        auto& bucket = *pending.back();
        pending.pop_back();
        sortBucket(bucket);
        for (const auto& child : bucket.children)
            if (seen.insert(child.get()).second)
                pending.push_back(child.get());
    }
}

json bucketTreeToJson(const FilterBucket& root) {
    struct OpenBucket {
        const FilterBucket& bucket;
        std::size_t number;
        std::size_t nextChild = 0;
    };

    auto output = json::array();
    std::vector<OpenBucket> path{{root, bucketToJson(root, output, 0)}};
    while (!path.empty()) {
        auto& [bucket, number, nextChild] = path.back();
        if (nextChild < bucket.children.size()) {
            const auto& child = *bucket.children[nextChild++];
            path.push_back({child, bucketToJson(child, output, number)});
        } else {
            for (const auto& member : bucket.members)
                append(output, ap::ArtifactNodeRenderer(member), number);
            path.pop_back();
        }
    }
    return output;
}

} // namespace alm
