/*
 * Finds what each bucket of a unit holds and passes the set to buildArtifactChildren for grouping.
 * The renderers keep only uuids and a flag, and run their queries against the model's graph when
 * createChildren is called. Results come one expansion later than tests: TestCases hands the uuids
 * of the tests it found to a TestResults renderer, which searches from them.
 */
#include "view/perspective/UnitBuckets.h"

#include "artifacts/TypeNames.h"
#include "graph/NamedQueries.h"
#include "graph/Query.h"
#include "support/ModelLookups.h"
#include "view/Labels.h"
#include "view/model/TreeViewModel.h"
#include "view/perspective/Nodes.h"

namespace alm::artifactservice::view::ap {

namespace {

// Collecting into a set drops an artifact that the query gives more than once.
ArtifactSet select(const gdb::Graph& graph, const std::u16string& query, const Uuid& unit) {
    const auto artifacts = getFirstArtifacts(queryFrom(graph, query, unit));
    return {artifacts.begin(), artifacts.end()};
}

/// The artifacts that pass `wanted` and trace directly to one of the targets.
ArtifactSet findTracingTo(std::span<const Item> targets, gdb::Expression wanted) {
    using namespace gdb;
    const auto result =
        Query(exprAny())
            .addIncomingExpression(exprAny(), exprRelationshipTraces(), std::move(wanted))
            .setMaximumTraverseDepth(1)
            .execute(targets);

    ArtifactSet artifacts;
    // The tracing artifact is the right item of each connection. One that traces to two targets
    // has two connections but enters the set once.
    for (const auto& connection : result.getConnections())
        artifacts.insert(castToArtifact(connection.getRightItem()));
    return artifacts;
}

ArtifactSet findSubsetTests(const gdb::Graph& graph, const Uuid& unit) {
    const auto design = queryFrom(graph, gdb::queries::unitDesign, unit);
    auto tests = findTracingTo(design.getItems(), gdb::exprArtifact(type_names::testCase));
    // A test that traces to the unit as well as to a part of its design counts as the unit's own.
    // If t1 traces to a part and t2 to both, t2 is taken out and t1 remains.
    for (const auto& own : select(graph, gdb::queries::unitTestCases, unit))
        tests.erase(own);
    return tests;
}

} // namespace

NodeHandles Requirements::createChildren(TreeViewModel& model) const {
    return buildArtifactChildren(model,
                                 select(model.getGraph(), gdb::queries::unitRequirements, unit_));
}

NodeHandles Design::createChildren(TreeViewModel& model) const {
    const auto& graph = model.getGraph();
    ArtifactSet artifacts;
    // The lookup may give nothing, and an empty artifact must not enter the set, since each entry
    // is later asked for its file.
    if (auto unit = findArtifactByUuid(graph.getModel(), unit_))
        artifacts.insert(std::move(unit));

    const auto design = queryFrom(graph, gdb::queries::unitDesign, unit_);
    for (const auto& connection : design.getConnections()) {
        // Connections of other types in the query's result are passed over, and so are required
        // items that are no artifacts.
        if (connection.getRelationship().getType() == RelationshipType::Requires) {
            if (auto required = castToArtifact(connection.getRightItem()))
                artifacts.insert(std::move(required));
        }
    }
    return buildArtifactChildren(model, artifacts);
}

NodeHandles TestCases::createChildren(TreeViewModel& model) const {
    const auto& graph = model.getGraph();
    const auto tests =
        subset_ ? findSubsetTests(graph, unit_) : select(graph, gdb::queries::unitTestCases, unit_);
    auto children = buildArtifactChildren(model, tests);
    if (!tests.empty()) {
        // The uuids are copied out because the results bucket is expanded later, when the local
        // set is gone.
        std::vector<Uuid> uuids;
        for (const auto& test : tests)
            uuids.push_back(test.getUuid());
        children.push_back(makeBucketNode(model, catalogLabel<artifact_service::TestResults>(),
                                          std::make_unique<TestResults>(std::move(uuids))));
    }
    return children;
}

NodeHandles TestResults::createChildren(TreeViewModel& model) const {
    std::vector<Item> tests;
    for (const auto& uuid : testCases_)
        tests.push_back(findArtifactByUuid(model.getGraph().getModel(), uuid));
    const auto isResult = gdb::exprOr(gdb::exprArtifact(type_names::testCaseResult),
                                      gdb::exprArtifact(type_names::testReportResult));
    return buildArtifactChildren(model, findTracingTo(tests, isResult));
}

} // namespace alm::artifactservice::view::ap
