/*
 * Makes the buckets that the bucket tree consists of. Those with a fixed id and label come from
 * constant descriptions, while the project, component and unit buckets get theirs from the caller.
 * FilterBucket is the common base, and the classes here differ in accepts(), which says whether a
 * bucket takes an artifact. The factories at the end put the buckets together and are the way in
 * for other code.
 */
#include "view/buckets/BucketKinds.h"

#include "artifacts/Relationship.h"
#include "artifacts/TypeNames.h"
#include "foundation/Features.h"
#include "support/ModelLookups.h"
#include "view/Labels.h"
#include "view/NodeRenderers.h"

#include <span>

namespace alm {

namespace {

using namespace artifactservice::view;
using enum FilterBucket::Placement;
namespace labels = artifact_service;

/// A bucket with a fixed id and label.
struct BucketKind {
    const char* id;
    // A function and not a text, because the descriptions are compile-time constants while the
    // label comes from the message catalog. FixedBucket calls it when it is constructed.
    std::u16string (*label)();
    FilterBucket::Placement placement;
    /// The artifact types that it accepts; none stands for all.
    std::span<const std::string_view> types = {};
};

// The descriptions and the buckets hold spans into these arrays and never copy them, so the arrays
// have to keep static storage.
constexpr std::array requirementTypes{type_names::requirement};
constexpr std::array testCaseTypes{type_names::testCase};
constexpr std::array resultTypes{type_names::testCaseResult, type_names::testReportResult};

constexpr BucketKind requirements{"Reqs", catalogLabel<labels::FunctionalRequirements>, ByFile,
                                  requirementTypes};
// No types are listed here, but DesignBucket replaces the type check with its own.
constexpr BucketKind design{"Design", catalogLabel<labels::Design>, ByFile};
constexpr BucketKind testCases{"TestCase", catalogLabel<labels::TestCases>, ByFile, testCaseTypes};
constexpr BucketKind results{"TestResult", catalogLabel<labels::TestResults>, ByFile, resultTypes};
constexpr BucketKind untraced{"Untraced", catalogLabel<labels::Untraced>, Children};
// This kind and the next accept every artifact, so whoever fills their buckets has to pick out the
// failed or unanalyzed files first.
constexpr BucketKind errors{"Errors", catalogLabel<labels::Errors>, Members};
constexpr BucketKind unanalyzed{"Unanalyzed", catalogLabel<labels::Unanalyzed>, Members};

// Both the child buckets of "Untraced" and getUntracedTypes() are made from this list, which keeps
// them in step. A kind without types does not belong here: its bucket would accept everything, yet
// it would add nothing to the types.
constexpr std::array untracedChildren{requirements, testCases, results};

class FixedBucket : public FilterBucket {
public:
    explicit FixedBucket(const BucketKind& kind)
        : FilterBucket(kind.id, node_types::bucket, kind.label(), kind.placement),
          types_(kind.types) {}

private:
    bool accepts(const Artifact& artifact) override {
        return types_.empty() || std::ranges::find(types_, artifact.getType()) != types_.end();
    }

    std::span<const std::string_view> types_;
};

class UntracedBucket : public FixedBucket {
public:
    UntracedBucket() : FixedBucket(untraced) {}

private:
    // Replaces the type check, so only the unit property turns an artifact away. The types are
    // checked by the child buckets.
    bool accepts(const Artifact& artifact) override {
        return !artifact.hasSharedData(type_names::unit);
    }
};

/// Takes files and the unit's diagram. In place of a reference it takes what that refers to.
class DesignBucket : public FixedBucket {
public:
    DesignBucket(const Uuid& unit, std::shared_ptr<const std::unordered_set<Uuid>> elements)
        : FixedBucket(design), unit_(unit), elements_(std::move(elements)) {}

private:
    // This does more than answer. For a reference it first files the required artifacts into this
    // bucket, and then returns false for the reference itself.
    bool accepts(const Artifact& artifact) override {
        if (artifact.getIsFile())
            return true;

        const auto& type = artifact.getType();
        if (type == type_names::libraryReference) {
            // The block is forced in because accepts() would turn down one that is neither a file
            // nor the unit's diagram.
            for (const auto& block : findRequired(artifact))
                filterIntoBucket(block, /*force=*/true);
        } else if (type == type_names::modelReference && features::ALMMultiModelUnit) {
            for (const auto& model : findRequired(artifact)) {
                // Another element's model is left out, but the unit's own is taken. For unit U1
                // with elements {U1, U2}, references to U1, U2 and M1 bring in U1 and M1. With the
                // feature off, a model reference brings in nothing.
                if (model.getUuid() == unit_ || !elements_->contains(model.getUuid()))
                    filterIntoBucket(model, /*force=*/true);
            }
        }
        // The diagram of another unit has the right type but a different UUID, and is refused.
        return type == type_names::blockDiagram && artifact.getUuid() == unit_;
    }

    // Goes one step along the outgoing "requires" relationships. A destination that is not an
    // artifact gives a false handle and is dropped, so the list may be empty.
    static std::vector<Artifact> findRequired(const Artifact& reference) {
        std::vector<Artifact> required;
        for (const auto& relationship : reference.getOutgoingRelationships()) {
            if (relationship.getType() == RelationshipType::Requires) {
                if (auto destination = castToArtifact(relationship.getDestinationItem()))
                    required.push_back(std::move(destination));
            }
        }
        return required;
    }

    Uuid unit_;
    // Shared, so that a bucket per unit does not mean a copy of the set per unit.
    std::shared_ptr<const std::unordered_set<Uuid>> elements_;
};

} // namespace

FilterBucket::SharedPtr makeProjectBucket(std::u16string name) {
    return std::make_shared<FilterBucket>("", node_types::projectRoot, std::move(name), Children);
}

FilterBucket::SharedPtr makeComponentBucket(const Uuid& component, std::u16string name) {
    return std::make_shared<FilterBucket>(uuidToString(component), type_names::component,
                                          std::move(name), Children);
}

FilterBucket::SharedPtr makeUnitBucket(const Artifact& unit,
                                       std::shared_ptr<const std::unordered_set<Uuid>> elements) {
    auto bucket = std::make_shared<FilterBucket>(uuidToString(unit.getUuid()), type_names::unit,
                                                 unit.getLabel(), Children);
    bucket->addChildBucket(std::make_shared<FixedBucket>(requirements));
    // The set is moved away here, so any other use of it has to come before this line.
    bucket->addChildBucket(std::make_shared<DesignBucket>(unit.getUuid(), std::move(elements)));
    bucket->addChildBucket(std::make_shared<FixedBucket>(testCases));
    bucket->addChildBucket(std::make_shared<FixedBucket>(results));
    return bucket;
}

FilterBucket::SharedPtr makeUntracedBucket() {
    auto bucket = std::make_shared<UntracedBucket>();
    for (const auto& kind : untracedChildren)
        bucket->addChildBucket(std::make_shared<FixedBucket>(kind));
    return bucket;
}

// Joins the types of the three kinds: one for requirements, one for test cases and two for results
// make four.
std::vector<std::string_view> getUntracedTypes() {
    std::vector<std::string_view> types;
    for (const auto& kind : untracedChildren)
        types.insert(types.end(), kind.types.begin(), kind.types.end());
    return types;
}

FilterBucket::SharedPtr makeErrorBucket() {
    return std::make_shared<FixedBucket>(errors);
}

FilterBucket::SharedPtr makeUnanalyzedBucket() {
    return std::make_shared<FixedBucket>(unanalyzed);
}

} // namespace alm
