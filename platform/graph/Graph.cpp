/*
 * Keeps storages, artifacts, relationships, shared properties and task evidence as records in the
 * store of one model. Elements to be changed are first checked against that store, and operations
 * of several steps run in a transaction. Files, elements and shared properties have ids computed
 * from their addresses or names, so a change of either must renew the id with it. Live queries go
 * through a cache, while the search for deriving tasks walks incoming relationships and remembers
 * what it found for each file.
 */
#include "graph/Graph.h"

#include "artifacts/Schema.h"
#include "graph/LiveQueryCache.h"

namespace alm::gdb {

using namespace schema;

namespace {

// Serves both kinds of relationship: addRelationship passes a destination and no slot,
// addReference a slot and no destination.
Relationship insertRelationship(Element& source, RelationshipType type, Element* destination,
                                std::unique_ptr<RelationshipRecord::SlotFields> slot) {
    auto relationship = std::make_unique<RelationshipRecord>();
    relationship->type = type;
    relationship->slot = std::move(slot);
    return Relationship(
        &source.store()->insert(std::move(relationship), nilUuid,
                                {{role::source, &source}, {role::destination, destination}}));
}

// The slot is what marks a relationship as a reference, so one made by addRelationship is refused.
void requireSlot(const Relationship& relationship) {
    if (!relationship.getSlot())
        throw std::invalid_argument("Only a reference can be connected or disconnected.");
}

} // namespace

Graph::Graph(const std::u16string& path)
    : model_(qf::zero::Model::create()), liveQueryCache_(std::make_unique<LiveQueryCache>()) {
    if (!path.empty())
        model_.store().open(fl::filesystem::to_path(path), createBlank);
}

Graph::~Graph() {
    // Somebody may still hold the model, and must not keep the file locked by that.
    close();
}

void Graph::close() {
    model_.store().close();
}

bool Graph::hasDatabase() const {
    return model_.store().hasFile();
}

void Graph::checkDatabaseStillThere() const {
    model_.store().checkFileStillThere();
}

std::uint64_t Graph::failedWrites() const {
    return model_.store().failedWrites();
}

qf::zero::ModelElement Graph::findById(const Uuid& id) const {
    return qf::zero::ModelElement(model_.store().findById(id));
}

// Compares the stores by address, so an equal element of another model is refused too. Callers
// cast the result to a record class without a further check, relying on the type of the handle
// they passed.
Element& Graph::own(const qf::zero::ModelElement& element) const {
    if (element.element().store() != &model_.store())
        throw std::invalid_argument("The element belongs to another graph.");
    return element.element();
}

void Graph::clear() {
    auto transaction = model_.beginTransaction();
    // Every other element depends on one of these.
    for (const auto elementClass : {TaskEvidenceClass, SharedPropertyClass, StorageClass}) {
        for (Element* element : model_.store().list(elementClass, std::nullopt))
            model_.store().destroy(*element);
    }
    transaction.commit();
    // Comes after the commit, so that a failed clearing leaves the cached results alone.
    clearLiveQueryResultCache();
}

ArtifactStorage Graph::addStorage(const ArtifactStorage& storage) {
    // A storage that is already there is returned as it stands; nothing of the argument is copied
    // onto it.
    if (auto present = getIndex<ArtifactStorage>().findById(storage.getId()))
        return present;
    auto transaction = model_.beginTransaction();
    auto copy =
        ArtifactStorage::Builder{storage.getType(), storage.getCustomId()}.createStorage(model_);
    copy.updateFrom(storage);
    transaction.commit();
    return copy;
}

void Graph::removeStorage(const ArtifactStorage& storage) {
    model_.store().destroy(own(storage));
}

ArtifactStorage Graph::getStorageByCustomId(std::string_view customId) const {
    // Custom ids are compared one storage after another, and the first match wins.
    for (const auto& storage : model_.query<ArtifactStorage>()) {
        if (storage.getCustomId() == customId)
            return storage;
    }
    return {};
}

// Climbs from an element to its file and from there to the storage, adding what is missing on the
// way. Each level first looks for an existing id, so ten elements of one new file create that file
// once.
Artifact Graph::addArtifact(const Artifact& artifact) {
    if (auto present = getIndex<Artifact>().findById(artifact.getId()))
        return present;
    // Begun before the owner is added, so that a failed insertion does not leave a new file or
    // storage behind.
    auto transaction = model_.beginTransaction();
    Element& owner = artifact.getIsFile() ? addStorage(artifact.getStorage()).element()
                                          : addArtifact(artifact.getFile()).element();
    const auto& source = record<ArtifactRecord>(artifact);
    auto copy = std::make_unique<ArtifactRecord>();
    // The id is copied while the uuid below is new, so the copy is found by the same id as the
    // original.
    copy->nameId = source.nameId;
    copy->address = source.address;
    copy->content() = source.content();
    Artifact added(&model_.store().insert(std::move(copy), randomUuid(), {{role::owner, &owner}}));
    transaction.commit();
    return added;
}

void Graph::updateArtifact(const Artifact& artifact, const Artifact& source) {
    auto& stored = static_cast<ArtifactRecord&>(own(artifact));
    const auto& wanted = record<ArtifactRecord>(source);
    // Equal content causes no change in the store at all.
    if (stored.content() != wanted.content())
        model_.store().change(stored, [&] { stored.content() = wanted.content(); });
}

Artifact Graph::moveArtifact(const Artifact& file, const ArtifactStorage& storage,
                             const std::u16string& address) {
    auto& moved = static_cast<ArtifactRecord&>(own(file));
    if (!file.getIsFile())
        throw std::invalid_argument("Only a file can be moved.");
    // Computing the new id also checks the storage, through own, before anything is changed.
    const Uuid id = Artifact::createFileId(address, own(storage).uuid());
    // Moving a file to where it already is finds the file itself and returns it unchanged. Any
    // other element with that id means that the address is taken.
    if (const auto present = findById(id))
        return present == file ? file : Artifact();

    auto transaction = model_.beginTransaction();
    model_.store().change(moved, [&] {
        // A label that is the file's name follows the name; no analysis would renew it.
        if (moved.label == fl::filesystem::extract_filename(moved.address))
            moved.label = fl::filesystem::extract_filename(address);
        // Replaced only after the label was compared with the old name. Moving "a/x.c" to "b/y.c"
        // turns the label "x.c" into "y.c", but leaves a label "Main" alone.
        moved.address = address;
        moved.nameId = id;
    });
    model_.store().setLink(moved, role::owner, &storage.element());
    // An element's id is computed from its address and the id of its file. The addresses stay, but
    // without new ids findElement would no longer find the elements.
    for (const auto& element : file.getElements())
        set(element, &HolderRecord::nameId, Artifact::createElementId(element.getAddress(), id));
    transaction.commit();
    return file;
}

bool Graph::removeArtifact(const Artifact& artifact) {
    // Unlike the methods that use own, this one answers a foreign handle with false instead of
    // throwing. An empty handle is caught before its element is asked for.
    if (!artifact || artifact.element().store() != &model_.store())
        return false;
    artifact.destroy();
    return true;
}

// Computes the id and looks it up instead of searching. A file's id depends on the uuid of its
// storage, whereas findElement uses the id of the file, not its uuid.
Artifact Graph::findFile(const ArtifactStorage& storage, std::u16string_view address) const {
    return getIndex<Artifact>().findById(Artifact::createFileId(address, storage.getUuid()));
}

Artifact Graph::findElement(const Artifact& file, std::u16string_view address) const {
    return getIndex<Artifact>().findById(Artifact::createElementId(address, file.getId()));
}

// Tries only the id of a file; elements are looked up with findElement.
Artifact Graph::getArtifactByAddress(std::u16string_view address,
                                     std::string_view storageCustomId) const {
    const auto storage = getStorageByCustomId(storageCustomId);
    return storage ? findFile(storage, address) : Artifact();
}

std::vector<Artifact> Graph::getAllFileArtifacts() const {
    std::vector<Artifact> files;
    for (const auto& storage : model_.query<ArtifactStorage>())
        std::ranges::move(storage.getArtifacts(), std::back_inserter(files));
    return files;
}

Relationship Graph::addRelationship(const Item& source, RelationshipType type,
                                    const Item& destination) {
    return insertRelationship(own(source), type, &own(destination), nullptr);
}

Relationship Graph::addReference(const Artifact& source, RelationshipType type, SlotTarget target) {
    return insertRelationship(own(source), type, nullptr,
                              std::make_unique<RelationshipRecord::SlotFields>(std::move(target)));
}

void Graph::removeRelationship(const Relationship& relationship) {
    model_.store().destroy(own(relationship));
}

Relationship Graph::renewRelationship(const Relationship& relationship) {
    auto& old = static_cast<RelationshipRecord&>(own(relationship));
    auto renewed = std::make_unique<RelationshipRecord>();
    renewed->type = old.type;
    // The slot is copied, not moved, so that the old record is still whole if the transaction
    // fails.
    if (old.slot)
        renewed->slot = std::make_unique<RelationshipRecord::SlotFields>(*old.slot);
    auto transaction = model_.beginTransaction();
    auto& element =
        model_.store().insert(std::move(renewed), nilUuid,
                              {{role::source, old.target(role::source)},
                               {role::destination, old.target(role::destination)},
                               {role::handlingArtifact, old.target(role::handlingArtifact)}});
    // The old record goes last because its type, slot and three links are read for the new one.
    model_.store().destroy(old);
    transaction.commit();
    return Relationship(&element);
}

void Graph::connectRelationship(const Relationship& reference, const Artifact& destination) {
    requireSlot(reference);
    // Sets the destination alone; the handling artifact stays as it was.
    model_.store().setLink(own(reference), role::destination, &own(destination));
}

void Graph::disconnectRelationship(const Relationship& reference, bool keepHandlingArtifact) {
    requireSlot(reference);
    // Both links change in one transaction, so a failure cannot leave the destination cleared and
    // the handling artifact still set.
    auto transaction = model_.beginTransaction();
    model_.store().setLink(own(reference), role::destination, nullptr);
    if (!keepHandlingArtifact)
        reference.getSlot().setHandlingArtifact({});
    transaction.commit();
}

void Graph::moveSlot(const Slot& slot, const std::u16string& parentAddress,
                     const std::u16string& elementAddress) {
    auto& reference = static_cast<RelationshipRecord&>(own(slot));
    // With the same parent and no new element address there is nothing to write. A given element
    // address is written even if it equals the present one.
    if (parentAddress == slot.getParentAddress() && elementAddress.empty())
        return;
    model_.store().change(reference, [&] {
        reference.slot->parentAddress = parentAddress;
        if (!elementAddress.empty())
            reference.slot->elementAddress = elementAddress;
    });
}

SharedProperty Graph::addSharedProperty(const SharedProperty& property) {
    // The id stands for name and value together, so a property with both the same is returned with
    // its own custom data, not the argument's.
    if (auto present = getIndex<SharedProperty>().findById(property.getId()))
        return present;
    auto transaction = model_.beginTransaction();
    auto copy =
        SharedProperty::Builder{property.getName(), property.getValue()}.createSharedProperty(
            model_);
    copy.setCustomData(property.getCustomData());
    transaction.commit();
    return copy;
}

void Graph::changeSharedProperty(const SharedProperty& property, const std::string& name,
                                 const std::u16string& value) {
    auto& changed = static_cast<SharedPropertyRecord&>(own(property));
    model_.store().change(changed, [&] {
        // Renewed together with name and value, because addSharedProperty recognises an existing
        // property by this id.
        changed.nameId = SharedProperty::createId(name, value);
        changed.name = name;
        changed.value = value;
    });
}

void Graph::removeSharedProperty(const SharedProperty& property) {
    model_.store().destroy(own(property));
}

TaskEvidence Graph::addTaskEvidence(const TaskEvidence& evidence) {
    // Evidence that is already present keeps its custom data; only a new copy takes over the
    // argument's.
    if (auto present = getIndex<TaskEvidence>().findById(evidence.getId()))
        return present;
    auto transaction = model_.beginTransaction();
    auto copy =
        TaskEvidence::Builder{evidence.getType(), evidence.getCustomId()}.createTaskEvidence(
            model_);
    copy.setCustomData(evidence.getCustomData());
    transaction.commit();
    return copy;
}

void Graph::removeTaskEvidence(const TaskEvidence& evidence) {
    model_.store().destroy(own(evidence));
}

TaskEvidence Graph::getDerivingTaskEvidence(const Artifact& artifact) const {
    // The finder lives for this one call, so nothing it remembers can outlast a change to the
    // graph.
    return DerivingTasks(*this).find(artifact);
}

QueryResult Graph::liveQuery(const QueryConfiguration& configuration) const {
    return liveQueryCache_->run(model_, configuration);
}

void Graph::clearLiveQueryResultCache() {
    liveQueryCache_->clear();
}

// Looks in two stages: first at the artifact and its file together, then, if neither has a task,
// at all elements of the file. The results for the file are shared by later calls for its other
// artifacts.
TaskEvidence DerivingTasks::find(const Artifact& artifact) {
    const Artifact file = artifact.getFile();
    auto [found, isNew] = files_.try_emplace(file.getUuid());
    OfFile& tasks = found->second;
    // Tested by the insertion and not by the handle, so a file without a task is not searched
    // again.
    if (isNew)
        tasks.ofFile = latestWriter(file);
    // Starting from the file's task makes the later of the two win, whichever of them it belongs
    // to.
    if (auto latest = latestWriter(artifact, tasks.ofFile))
        return latest;
    // An empty optional means not yet searched, while a false handle inside it means searched
    // without success.
    if (!tasks.ofElements) {
        tasks.ofElements.emplace();
        // Each call receives the latest task so far, so the last one leaves the latest of all
        // elements.
        for (const auto& element : file.getElements())
            *tasks.ofElements = latestWriter(element, *tasks.ofElements);
    }
    return *tasks.ofElements;
}

TaskEvidence DerivingTasks::latestWriter(const Artifact& artifact, TaskEvidence latest) const {
    const auto relationships = artifact.getIncomingRelationships();
    // Relaxed order is enough for a counter on which no other data depends.
    graph_.derivingTaskWork_.fetch_add(relationships.size(), std::memory_order_relaxed);
    // The highest key counts as the latest: among tasks with the keys 7, 12 and 9, the one with 12
    // is kept. Sources that are not task evidence give a false handle and are passed over.
    for (const auto& relationship : relationships) {
        const auto task = relationship.getSourceItem().as<TaskEvidence>();
        if (task && relationship.getType() == RelationshipType::Derives &&
            (!latest || task.element().key() > latest.element().key()))
            latest = task;
    }
    return latest;
}

Relationship UnresolvedRelationshipBuilder::createIntoGraph(Graph& graph) const {
    // The holder is matched by id, since a copy made by addArtifact has another uuid than its
    // original.
    const auto holder = graph.getIndex<Artifact>().findById(reference_.getSourceItem().getId());
    if (!holder)
        throw std::invalid_argument("The graph does not have the holder of the reference.");
    // Type and slot target are all that is carried over, so the new reference has neither a
    // destination nor a handling artifact.
    return graph.addReference(holder, reference_.getType(), reference_.getSlot().getTarget());
}

} // namespace alm::gdb
