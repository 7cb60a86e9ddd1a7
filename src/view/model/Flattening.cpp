#include "view/model/Flattening.h"

#include "view/Cancellation.h"
#include "view/model/TreeNode.h"

namespace alm::artifactservice::view {

namespace {

constexpr unsigned maximumThreads = 8;

struct Occurrence {
    TreeNode* node;
    /// The "_Id" of the object above; nil at the top.
    Uuid parent;
};

using Batch = std::vector<Occurrence>;

/// Appends the objects of a batch, and returns the batch of their children.
Batch emit(const Batch& batch, TreeWriter& output) {
    Batch next;
    for (const auto& [node, parent] : batch) {
        const auto [children, rendering] = node->getChildren();
        const auto id = randomUuid();
        output.append(rendering, id, parent);
        for (const auto& child : children)
            next.push_back({child.get(), id});
    }
    return next;
}

/// Uses at most `threads` threads, the caller's among them. It recurses only to share those out, so
/// the depth of the tree does not reach the call stack.
TreeWriter flattenLevel(Batch batch, unsigned threads) {
    TreeWriter output;
    std::vector<Batch> pending{std::move(batch)};
    while (!pending.empty()) {
        throwIfTreeCanceled();
        const auto next = emit(pending.back(), output);
        pending.pop_back();

        const auto middle = next.begin() + std::ssize(next) / 2;
        Batch first(next.begin(), middle);
        Batch second(middle, next.end());
        if (threads > 1 && !first.empty()) {
            auto rest =
                std::async(std::launch::async, flattenLevel, std::move(second), threads / 2);
            output.append(flattenLevel(std::move(first), threads - threads / 2));
            output.append(rest.get());
            continue;
        }
        if (!second.empty())
            pending.push_back(std::move(second));
        if (!first.empty())
            pending.push_back(std::move(first));
    }
    return output;
}

} // namespace

std::string flattenTree(std::launch policy, TreeNode& top) {
    const bool parallel = (policy & std::launch::async) == std::launch::async;
    return flattenLevel({{&top, nilUuid}}, parallel ? maximumThreads : 1).finish();
}

} // namespace alm::artifactservice::view
