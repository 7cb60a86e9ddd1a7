/*
 * Routes artifacts to their place in the bucket tree and manages the child buckets. An artifact
 * first has to pass the bucket's own test, unless forced, and the placement then decides whether
 * it is kept here or handed on. The list of children and the index by id must grow together, which
 * is why additions go through one method.
 */
#include "view/buckets/FilterBucket.h"

#include "view/NodeRenderers.h"

#include <algorithm>

namespace alm {

// Left to their own destructors, the buckets of a long chain would overflow the stack.
FilterBucket::~FilterBucket() {
    while (!children.empty()) {
        const auto child = std::move(children.back());
        children.pop_back();
        // A child that only this list holds gives up its children before it dies, so its own
        // destructor finds nothing to do. In a chain A, B, C, destroying A takes C over from B,
        // and the same loop then removes C.
        if (child.use_count() == 1)
            std::ranges::move(std::exchange(child->children, {}), std::back_inserter(children));
    }
}

bool FilterBucket::filterIntoBucket(const Artifact& artifact, bool force) {
    if (!force && !accepts(artifact))
        return false;

    if (placement == Placement::Children) {
        return std::ranges::any_of(
            children, [&](const SharedPtr& child) { return child->filterIntoBucket(artifact); });
    }

    if (placement == Placement::Members) {
        members.push_back(artifact);
    } else {
        auto& fileBucket = getFileBucket(artifact.getFile());
        if (artifact.getIsElement())
            fileBucket.members.push_back(artifact);
    }
    return true;
}

bool FilterBucket::addChildBucket(SharedPtr child) {
    // The key is a view of the child's own id, which stays valid because the id is const and the
    // list keeps the child alive.
    if (!childrenById_.try_emplace(child->id, child.get()).second)
        return false;
    children.push_back(std::move(child));
    return true;
}

FilterBucket& FilterBucket::getFileBucket(const Artifact& file) {
    auto fileId = uuidToString(file.getUuid());
    if (const auto child = childrenById_.find(fileId); child != childrenById_.end())
        return *child->second;

    const auto bucket = std::make_shared<FilterBucket>(std::move(fileId), file.getType(),
                                                       artifactservice::view::getDisplayLabel(file),
                                                       Placement::Members);
    bucket->file = file;
    addChildBucket(bucket);
    return *bucket;
}

} // namespace alm
