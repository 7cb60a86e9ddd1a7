/*
 * Puts a finished bucket tree in order and writes it out as JSON. Sorting has to come first,
 * because the writer takes children and members as it finds them and drops no duplicates. A bucket
 * may have several parents, and the two walks treat that differently: sorting handles it once,
 * while writing goes through it again under each parent, with new numbers.
 */
#include "view/buckets/BucketTreeOutput.h"

#include "view/NodeRenderers.h"
#include "view/SiblingOrder.h"
#include "view/buckets/FilterBucket.h"

#include <unordered_set>

// Both walks keep a stack of their own: a chain of components can outgrow the call stack.

namespace alm {

using namespace artifactservice::view;

namespace {

void sortBucket(FilterBucket& bucket) {
    if (bucket.placement == FilterBucket::Placement::ByFile) {
        sortSiblings(bucket.children, compareViewChildren,
                     [](const auto& child) { return SiblingKey(child->file, child->label); });
    }
    auto& members = bucket.members;
    sortSiblings(members, compareViewChildren);
    // std::unique removes only neighbouring repeats, so it depends on the sort before it.
    members.erase(std::unique(members.begin(), members.end()), members.end());
}

/// Numbers the nodes as it writes them.
struct Output {
    /// Returns the node's number.
    std::size_t append(const NodeFields& node, std::size_t parent) {
        // The count is raised first, so the root gets 1 and its parent number 0 belongs to no
        // node.
        writer.append(node, ++count, parent);
        return count;
    }

    TreeWriter writer;
    std::size_t count = 0;
};

std::size_t bucketToJson(const FilterBucket& bucket, Output& output, std::size_t parent) {
    if (bucket.file)
        return output.append(ap::ArtifactNodeRenderer(bucket.file).render(), parent);
    const BasicNodeRenderer renderer(bucket.type, bucket.label, bucket.id);
    auto node = renderer.render();
    // In this format every bucket counts as a file.
    node.isFile = true;
    return output.append(node, parent);
}

} // namespace

void sortTree(FilterBucket& root) {
    std::vector<FilterBucket*> pending{&root};
    std::unordered_set<const FilterBucket*> seen;
    while (!pending.empty()) {
        auto& bucket = *pending.back();
        pending.pop_back();
        sortBucket(bucket);
        for (const auto& child : bucket.children) {
            // The root needs no entry here, since no bucket may be below itself.
            if (seen.insert(child.get()).second)
                pending.push_back(child.get());
        }
    }
}

std::string bucketTreeToJson(const FilterBucket& root) {
    struct OpenBucket {
        const FilterBucket& bucket;
        std::size_t number;
        std::size_t nextChild = 0;
    };

    Output output;
    std::vector<OpenBucket> path{{root, bucketToJson(root, output, 0)}};
    while (!path.empty()) {
        auto& [bucket, number, nextChild] = path.back();
        // push_back may move the entries of the stack, so the references above are used up before
        // it and taken anew in the next round.
        if (nextChild < bucket.children.size()) {
            const auto& child = *bucket.children[nextChild++];
            path.push_back({child, bucketToJson(child, output, number)});
        } else {
            // Members wait until the last child is done. A root with a member m and a child A that
            // has a member x gives root 1, A 2, x 3 under 2, and m 4 under 1.
            for (const auto& member : bucket.members)
                output.append(ap::ArtifactNodeRenderer(member).render(), number);
            path.pop_back();
        }
    }
    return std::move(output.writer).finish();
}

} // namespace alm
