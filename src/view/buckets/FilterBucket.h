#pragma once

#include "artifacts/Artifact.h"

#include <unordered_map>

namespace alm {

/// A node of the bucket tree. It owns child buckets and lists artifacts as its members; both only
/// grow. One bucket may have several parents, but must not be below itself.
class FilterBucket {
public:
    using SharedPtr = std::shared_ptr<FilterBucket>;

    /// Where an accepted artifact goes.
    enum class Placement {
        /// To the first child that takes it; nowhere when none does.
        Children,
        /// Among the members.
        Members,
        /// A file becomes a child bucket, and an element a member of its file's bucket.
        ByFile,
    };

    FilterBucket(std::string id, std::string_view type, std::u16string label, Placement placement)
        : id(std::move(id)), type(type), label(std::move(label)), placement(placement) {}
    FilterBucket(const FilterBucket&) = delete;
    virtual ~FilterBucket();

    /// Places the artifact in this subtree; false when nothing takes it. With `force` this bucket
    /// is not asked whether it accepts the artifact, though its children are.
    bool filterIntoBucket(const Artifact& artifact, bool force = false);
    /// False, and nothing changes, when there is a child with the same id already.
    bool addChildBucket(SharedPtr child);

    const std::string id;
    const std::string type;
    const std::u16string label;
    const Placement placement;
    /// The file that the bucket stands for, if any.
    Artifact file;
    /// May be reordered; add to them with addChildBucket.
    std::vector<SharedPtr> children;
    /// An artifact that arrives twice is here twice.
    std::vector<Artifact> members;

private:
    /// Every artifact, by default.
    virtual bool accepts(const Artifact&) { return true; }
    FilterBucket& getFileBucket(const Artifact& file);

    std::unordered_map<std::string_view, FilterBucket*> childrenById_;
};

} // namespace alm
