/*
 * Brings the stored unit and component properties into line with the block diagrams in the graph.
 * The models are first classified, by labels or by their references to other models, and then each
 * role's stored entries are merged with the models wanted for it. The merge relies on both sides
 * being in uuid order, which findModels and findStoredEntries establish. All changes to the graph
 * are made within one transaction.
 */
#include "jobs/SharedDataUpdateJob.h"

#include "artifacts/TypeNames.h"
#include "graph/Query.h"
#include "jobs/Announce.h"
#include "services/OperationStatus.h"
#include "services/ProjectService.h"
#include "support/Messages.h"
#include "support/SortedMerge.h"
#include "support/TypeNames.h"

#include <algorithm>

namespace alm::artifactservice {

namespace {

// What differs between units and components when properties are written, so that the same
// functions serve both.
struct Role {
    std::string_view propertyName;
    /// The custom data entry that holds the model's label.
    const char16_t* labelKey;
};

constexpr Role unitRole{type_names::unit, type_names::unitNameKey};
constexpr Role componentRole{type_names::component, type_names::componentNameKey};

/// In uuid order.
std::vector<Artifact> findModels(const gdb::Graph& graph) {
    auto models = graph.getModel().query<Artifact>(type_names::blockDiagram);
    // A diagram is kept only if its parent is a model file. Classification later asks for that
    // parent's address without checking it again.
    std::erase_if(models, [](const Artifact& diagram) {
        const Artifact file = diagram.getParentArtifact();
        return !file || !bearsOnSharedData(file);
    });
    // The lists of units and components are filled in this order, so they need no sorting of their
    // own before the merge.
    std::ranges::sort(models, {}, &Artifact::getUuid);
    return models;
}

/// Going up from the few references spares an update the walk through every block of every model.
std::unordered_set<Item> findContainersOfModelReferences(const gdb::Graph& graph) {
    const auto references = graph.getModel().query<Artifact>(type_names::modelReference);
    // Starts at the references and follows containment backwards, to the items that hold them. A
    // diagram among the results counts as a component when no classifier decides.
    const auto result =
        gdb::Query(gdb::exprAny())
            .addIncomingExpression(gdb::exprAny(), gdb::exprRelationshipContains(), gdb::exprAny())
            .execute(std::vector<Item>(references.begin(), references.end()));
    return {result.getItems().begin(), result.getItems().end()};
}

/// Tells which models are units and which are components.
class Classification {
public:
    // An empty root gives no project, and both classifiers then keep their default values. The
    // classifiers must be loaded before the references are looked up, because classified() depends
    // on them. Without components the lookup is skipped, so referencing_ stays empty and every
    // model is a unit unless labels decide.
    Classification(const fl::filesystem::upath& projectRoot, const gdb::Graph& graph,
                   bool withComponents)
        : project_(projectRoot.empty() ? nullptr : ProjectService::get(projectRoot)) {
        if (project_) {
            unit_ = project_->getSoftwareClassifier(ProjectService::unitClassifierKey);
            if (withComponents) {
                component_ =
                    project_->getSoftwareClassifier(ProjectService::componentClassifierKey);
            }
        }
        if (withComponents && !classified())
            referencing_ = findContainersOfModelReferences(graph);
    }

    bool isUnit(const Artifact& model) const {
        return classified() ? carries(model, unit_) : !referencing_.contains(model);
    }

    bool isComponent(const Artifact& model) const {
        return classified() ? carries(model, component_) : referencing_.contains(model);
    }

private:
    // One complete classifier is enough for labels to decide both roles. A model may then be both
    // unit and component, or neither, while the fallback gives it exactly one role.
    bool classified() const { return unit_.isComplete() || component_.isComplete(); }

    // Dereferences project_, so it may be called only when classified() holds. The label is looked
    // up on the model's file, not on the diagram.
    bool carries(const Artifact& model, const SoftwareClassifier& classifier) const {
        return project_->getAdapter().hasLabel(model.getParentArtifact().getAddress(),
                                               classifier.category, classifier.label);
    }

    ProjectService::SharedPtr project_;
    SoftwareClassifier unit_;
    SoftwareClassifier component_;
    std::unordered_set<Item> referencing_;
};

// Keeps the parsed uuid beside its property, as the key for sorting and merging.
struct StoredEntry {
    Uuid model;
    SharedProperty property;
};

/// In the order of their models' uuids.
std::vector<StoredEntry> findStoredEntries(const gdb::Graph& graph, const Role& role) {
    std::vector<StoredEntry> entries;
    // The members of a braced list are evaluated from left to right, so the value is read before
    // the property is moved.
    for (auto& property : graph.getModel().query<SharedProperty>(role.propertyName))
        entries.push_back({uuidFromUString(property.getValue()), std::move(property)});
    // Stable, so entries with the same uuid keep the order of the query.
    std::ranges::stable_sort(entries, {}, &StoredEntry::model);
    return entries;
}

void describeModel(gdb::Graph& graph, const SharedProperty& property, const Role& role,
                   const Artifact& model) {
    // Entries are matched by parsed uuid, so the stored text can still differ from the form
    // written here. It is changed only in that case.
    if (const auto value = uuidToUString(model.getUuid()); property.getValue() != value)
        graph.changeSharedProperty(property, std::string(role.propertyName), value);
    // Set on every update, so a renamed model keeps its property and gets its new label.
    property.setCustomData({{role.labelKey, model.getLabel()}});
}

SharedProperty getOrCreateSharedProperty(gdb::Graph& graph, const Role& role,
                                         const Artifact& model) {
    const SharedProperty::Builder builder{std::string(role.propertyName),
                                          uuidToUString(model.getUuid())};
    // The builder makes the property in a new model of its own. The one that addSharedProperty
    // returns is used from here on.
    auto property =
        graph.addSharedProperty(builder.createSharedProperty(qf::zero::Model::create()));
    describeModel(graph, property, role, model);
    return property;
}

/// `models` is in uuid order.
void updateSharedProperties(const Role& role, gdb::Graph& graph,
                            const std::vector<Artifact>& models) {
    // With entries for models A and B, and B and C wanted, A's property is removed, C gets a new
    // one with an association, and B's is only described anew. Existing pairs get no further
    // association.
    const auto entries = mergeSorted(findStoredEntries(graph, role), models, &StoredEntry::model,
                                     &Artifact::getUuid);
    for (const auto& entry : entries.onlyStored)
        graph.removeSharedProperty(entry.property);
    for (const auto& model : entries.onlyWanted)
        getOrCreateSharedProperty(graph, role, model).addAssociation(model);
    for (const auto& [entry, model] : entries.pairs)
        describeModel(graph, entry.property, role, model);
}

} // namespace

void SharedDataUpdateJob::operator()(OperationStatus& status, gdb::Graph& graph) const {
    announce(status, artifact_service::NotifySharedDataUpdate());

    // When this is off, component properties that are already stored are left alone, not removed.
    const bool withComponents = features::ALMComponents;
    const Classification classification(projectRoot_, graph, withComponents);
    std::vector<Artifact> units, components;
    for (const auto& model : findModels(graph)) {
        // Two separate tests, since labels may put one model into both lists.
        if (classification.isUnit(model))
            units.push_back(model);
        if (withComponents && classification.isComponent(model))
            components.push_back(model);
    }

    // Opened after classification, so a failure there happens before anything is written. An
    // exception further down skips the commit.
    auto transaction = graph.getModel().beginTransaction();
    updateSharedProperties(unitRole, graph, units);
    if (withComponents)
        updateSharedProperties(componentRole, graph, components);
    transaction.commit();
}

// Also the filter in findModels, so both agree on which files matter.
bool bearsOnSharedData(const Artifact& file) {
    return file.getType() == type_names::modelFile;
}

} // namespace alm::artifactservice
