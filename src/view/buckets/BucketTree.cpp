/*
 * Builds the buckets of units and components first and links them into a tree afterwards. A map
 * from artifact to bucket carries the result between the steps: units enter it already filled with
 * their associated artifacts, components join them, and the containment among the keys then
 * decides which bucket goes under which. Units and components must therefore all be in the map
 * before containment is worked out. Artifacts without an association and files with pending
 * trouble are gathered last, in buckets of their own at the root.
 */
#include "view/buckets/BucketTree.h"

#include "artifacts/TypeNames.h"
#include "foundation/Features.h"
#include "graph/Graph.h"
#include "support/Messages.h"
#include "support/ModelLookups.h"
#include "support/TypeNames.h"
#include "view/Architecture.h"
#include "view/ArchitectureQueries.h"
#include "view/Cancellation.h"
#include "view/SiblingOrder.h"
#include "view/buckets/BucketKinds.h"

namespace alm {

using namespace artifactservice::view;

namespace {

using ElementBuckets = std::unordered_map<Artifact, FilterBucket::SharedPtr>;

std::shared_ptr<std::unordered_set<Uuid>> readElementUuids(const qf::zero::Model& model) {
    auto uuids = std::make_shared<std::unordered_set<Uuid>>();
    for (const auto name : {type_names::unit, type_names::component}) {
        for (const auto& property : model.query<SharedProperty>(name))
            uuids->insert(uuidFromUString(property.getValue()));
    }
    return uuids;
}

ElementBuckets fillUnitBuckets(const gdb::Graph& graph, const std::vector<Artifact>& units) {
    if (units.empty())
        return {};
    // Read once and shared by all unit buckets, since the set covers the whole model.
    const auto elementUuids = readElementUuids(graph.getModel());
    ElementBuckets buckets;
    for (const auto& unit : units) {
        // Cancellation leaves by exception, so the caller never receives a half-filled tree.
        throwIfTreeCanceled();
        // This refers to the map's own entry, so the artifacts below end up in the bucket that is
        // returned.
        const auto& bucket = buckets[unit] = makeUnitBucket(unit, elementUuids);
        for (const auto& artifact : findAssociations(graph, unit))
            bucket->filterIntoBucket(artifact);
    }
    return buckets;
}

/// An artifact that is also a unit keeps its unit bucket.
void addComponentBuckets(const qf::zero::Model& model, ElementBuckets& buckets) {
    for (const auto& property : model.query<SharedProperty>(type_names::component)) {
        const auto uuid = uuidFromUString(property.getValue());
        // A component whose uuid leads to no artifact gets no bucket.
        if (const auto component = findArtifactByUuid(model, uuid)) {
            auto name = property.getCustomData(type_names::componentNameKey);
            buckets.try_emplace(component, makeComponentBucket(uuid, std::move(name)));
        }
    }
}

void adoptByContainment(FilterBucket& root, const ElementBuckets& buckets) {
    std::vector<Artifact> elements;
    for (const auto& [element, bucket] : buckets)
        elements.push_back(element);
    const Architecture architecture(elements);
    // When A contains B and B contains A, neither is top-level, and without this check both would
    // be missing from the tree unnoticed. A project without elements has no top-level ones either,
    // but that is no error.
    if (architecture.getTopLevelElements().empty() && !elements.empty())
        throwMessage<artifact_service::CyclicArchitectureNoRoot>();

    for (const auto& element : architecture.getTopLevelElements())
        root.addChildBucket(buckets.at(element));
    // An element contained in two others has its one bucket adopted by both, so the buckets are
    // shared rather than copied.
    for (const auto& element : architecture.getReachableElements()) {
        for (const auto& contained : architecture.getSortedContainedElements(element))
            buckets.at(element)->addChildBucket(buckets.at(contained));
    }
}

void adoptElements(FilterBucket& root, const gdb::Graph& graph, std::vector<Artifact> units) {
    auto buckets = fillUnitBuckets(graph, units);
    if (features::ALMComponents) {
        addComponentBuckets(graph.getModel(), buckets);
        adoptByContainment(root, buckets);
    } else {
        // Containment plays no part here. The list is this function's own copy, so sorting it
        // leaves the caller's order alone.
        sortTopLevelElements(units);
        for (const auto& unit : units)
            root.addChildBucket(buckets.at(unit));
    }
}

FilterBucket::SharedPtr fill(FilterBucket::SharedPtr bucket, const ArtifactSet& artifacts) {
    // An artifact that the bucket turns away is dropped, as the result is ignored.
    for (const auto& artifact : artifacts)
        bucket->filterIntoBucket(artifact);
    return bucket;
}

} // namespace

FilterBucket::SharedPtr buildBucketTree(const gdb::Graph& graph, const std::u16string& projectName,
                                        bool analysesPending) {
    auto root = makeProjectBucket(projectName);
    const auto units = collectUnits(graph);
    // Adoption appends, so the order of the calls from here on is the order of the root's
    // children.
    adoptElements(*root, graph, units);
    root->addChildBucket(
        fill(makeUntracedBucket(), findUnassociated(graph, getUntracedTypes(), units)));

    if (analysesPending) {
        if (const auto files = findFailedFiles(graph); !files.empty())
            root->addChildBucket(fill(makeErrorBucket(), files));
        if (const auto files = findUnanalyzedFiles(graph); !files.empty())
            root->addChildBucket(fill(makeUnanalyzedBucket(), files));
    }
    return root;
}

} // namespace alm
