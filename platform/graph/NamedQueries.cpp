/*
 * Looks a query up by name in a fixed table and runs the function paired with that name. Two of
 * the queries select artifacts by shared property; the others start from the artifact whose uuid
 * is among the parameters, and give an error result when there is none. The design of a unit is a
 * traversal, on which the requirements and the associations build by following traces from its
 * items.
 */
#include "graph/NamedQueries.h"

#include "artifacts/SharedProperty.h"
#include "artifacts/TypeNames.h"
#include "foundation/Messages.h"
#include "graph/ItemList.h"
#include "graph/Query.h"

#include <algorithm>

namespace alm::gdb {

namespace {

using qf::zero::Model;

bool isUnitOrComponent(const Item& item) {
    return item.hasSharedData(type_names::unit) || item.hasSharedData(type_names::component);
}

void addTraceTargets(const Item& item, const Expression& wanted, ItemList& found) {
    for (const auto& relationship : item.getOutgoingRelationships()) {
        if (relationship.getType() != RelationshipType::Traces)
            continue;
        // The handle is tested first, so `wanted` is not asked about a relationship without a
        // destination item.
        if (const auto target = relationship.getDestinationItem(); target && wanted(target))
            found.add(target);
    }
}

void addTraceSources(const Item& item, const Expression& wanted, ItemList& found) {
    for (const auto& relationship : item.getIncomingRelationships(RelationshipType::Traces)) {
        if (const auto source = relationship.getSourceItem(); wanted(source))
            found.add(source);
    }
}

QueryResult oneSequenceEach(ItemList found) {
    QueryResult::Content content{.items = std::move(found).take()};
    content.sequences.reserve(content.items.size());
    // Three items found give three sequences of one item each, in the same order as `items`.
    for (const auto& item : content.items)
        content.sequences.push_back({item});
    return QueryResult(std::move(content));
}

QueryResult artifactsWith(const Model& model, std::string_view propertyName) {
    ItemList found;
    for (const auto& property : model.query<SharedProperty>(propertyName)) {
        for (const auto& item : property.getAssociations()) {
            // An artifact associated with several properties of this name is still listed once,
            // since `add` ignores repeats.
            if (item.as<Artifact>())
                found.add(item);
        }
    }
    return oneSequenceEach(std::move(found));
}

QueryResult unitDesign(const Item& start) {
    // The test applies to the item that a step reaches. If the start contains a module that
    // requires another unit, the module is in the design, but that unit is not, nor is anything
    // reached only through it. The start is let through although it is itself a unit or component,
    // so that a relationship leading back to it still counts as a connection. Capturing it by
    // reference is enough, as the query runs before this function returns.
    const Expression inDesign = [&start](const Item& item) {
        return item == start || !isUnitOrComponent(item);
    };
    return Query(exprAny())
        .addOutgoingExpression(exprAny(), RelationshipType::Contains, inDesign)
        .addOutgoingExpression(exprAny(), RelationshipType::Requires, inDesign)
        .execute(start);
}

QueryResult unitRequirements(const Item& start) {
    const auto isRequirement = exprArtifact(type_names::requirement);
    const auto design = unitDesign(start);
    ItemList found;
    for (const auto& item : design.getItems())
        addTraceTargets(item, isRequirement, found);
    return oneSequenceEach(std::move(found));
}

QueryResult unitTestCases(const Item& start) {
    ItemList found;
    addTraceSources(start, exprArtifact(type_names::testCase), found);
    return oneSequenceEach(std::move(found));
}

QueryResult unitAssociations(const Item& start) {
    const auto isRequirement = exprArtifact(type_names::requirement);
    const auto isTestCase = exprArtifact(type_names::testCase);
    const auto isResult = exprOr(exprArtifact(type_names::testCaseResult),
                                 exprArtifact(type_names::testReportResult));
    const auto design = unitDesign(start);

    // The order of the loops is the order of the sequence: design, requirements, then each test
    // case with its results. With design A, B, where A traces to R, T traces to B and X traces to
    // T, it is A, B, R, T, X.
    ItemList found;
    ItemList testCases;
    for (const auto& item : design.getItems())
        found.add(item);
    for (const auto& item : design.getItems()) {
        addTraceTargets(item, isRequirement, found);
        addTraceSources(item, isTestCase, testCases);
    }
    // Test cases are gathered apart first, so that one tracing to several design items has its
    // results looked up only once.
    for (const auto& testCase : std::move(testCases).take()) {
        found.add(testCase);
        addTraceSources(testCase, isResult, found);
    }

    QueryResult::Content content{.items = std::move(found).take()};
    content.sequences.push_back(content.items);
    return QueryResult(std::move(content));
}

/// A false handle when the parameter is missing or malformed, or names no artifact.
Artifact findStartPoint(const Model& model, const CustomData& parameters) {
    const auto parameter = parameters.find(queries::startPointUuid);
    if (parameter == parameters.end())
        return {};
    try {
        return model.findElement(uuidFromUString(parameter->second)).as<Artifact>();
    } catch (const std::runtime_error&) {
        return {};
    }
}

template <QueryResult (*query)(const Item&)>
QueryResult fromStartPoint(const Model& model, const CustomData& parameters) {
    const auto start = findStartPoint(model, parameters);
    // An error result is told apart from an empty one: a start without test cases gives no
    // sequences and no error.
    return start ? query(start) : QueryResult({.error = true});
}

// The name is passed by reference because a `std::string_view` cannot be a template argument by
// value.
template <const std::string_view& propertyName>
QueryResult allWith(const Model& model, const CustomData&) {
    return artifactsWith(model, propertyName);
}

struct NamedQuery {
    std::u16string_view name;
    QueryResult (*run)(const Model&, const CustomData& parameters);
};

// An entry here makes a name valid both for creating a configuration and for running it, since
// both go through `findQuery`.
constexpr NamedQuery namedQueries[] = {
    {queries::allUnits, allWith<type_names::unit>},
    {queries::allComponents, allWith<type_names::component>},
    {queries::unitDesign, fromStartPoint<unitDesign>},
    {queries::unitRequirements, fromStartPoint<unitRequirements>},
    {queries::unitTestCases, fromStartPoint<unitTestCases>},
    {queries::unitAssociations, fromStartPoint<unitAssociations>},
};

const NamedQuery& findQuery(const std::u16string& name) {
    const auto* query = std::ranges::find(namedQueries, name, &NamedQuery::name);
    if (query == std::end(namedQueries))
        throwMessage<database::UnknownQuery>(name);
    return *query;
}

} // namespace

QueryConfiguration
QueryConfigurationFactory::createNamedQueryConfiguration(const std::u16string& name) const {
    return QueryConfiguration(std::u16string(findQuery(name).name));
}

QueryResult runNamedQuery(const Model& model, const QueryConfiguration& configuration) {
    return findQuery(configuration.getName()).run(model, configuration.getParameters());
}

} // namespace alm::gdb
