/*
 * Drives a graph stored in a file through random operations and applies each one to a plain
 * in-memory reference as well. After every step a snapshot of the real graph must equal the
 * reference; then lookups by id, listings and cached queries are compared with answers derived
 * from it. Open transactions form a stack that keeps a copy of the reference for each level, so a
 * rollback can restore both sides. The seed is the test parameter, and operations and checks draw
 * from the same generator.
 */
#include "common/FileSizeLimit.h"
#include "common/GraphText.h"
#include "common/TempFolder.h"
#include "foundation/Messages.h"
#include "graph/NamedQueries.h"
#include "platform/graph/ReferenceGraph.h"

#include <gtest/gtest.h>

#include <random>

namespace alm::test {

namespace {

using qf::zero::ModelElement;
using qf::zero::Transaction;

// Few names, so that they collide and return all the time.
const std::vector<std::u16string> names{u"a", u"b", u"\u00e4/c", u"\xd800"};
const std::vector<std::string> types{"vq_req", "vq_test_case", "block"};
const std::vector<std::string> propertyNames{"unit", "component"};
const std::vector<std::string> storageNames{"left", "right"};
const std::vector<std::string> taskNames{"build", "test", "check"};
// Derives is left out because only `addTask` creates such links. `changeLink` can still pick one
// of them, as it chooses among all links.
const std::vector linkTypes{RelationshipType::Requires, RelationshipType::Contains,
                            RelationshipType::Traces};

// Maps a false handle to `nilUuid`, the value the reference holds for an end, handler or baseline
// entry that is not set.
Uuid uuidOf(const ModelElement& element) {
    return element ? element.getUuid() : nilUuid;
}

// Copies the model into the form of the reference. The entries keep the order in which the model
// lists them, and the comparison in `check` depends on that order.
ReferenceGraph snapshot(const qf::zero::Model& model) {
    ReferenceGraph copy;
    for (const auto& artifact : model.query<Artifact>()) {
        // A file is owned by its storage, an element by its parent artifact. One field is enough,
        // because the UUID tells them apart.
        const auto owner = artifact.getIsFile() ? uuidOf(artifact.getStorage())
                                                : uuidOf(artifact.getParentArtifact());
        copy.artifacts.push_back({artifact.getUuid(), owner, artifact.getAddress(),
                                  artifact.getType(), artifact.getLabel()});
    }
    for (const auto& link : model.query<Relationship>()) {
        copy.links.push_back(
            {uuidOf(link.getSourceItem()), link.getType(), uuidOf(link.getDestinationItem())});
        // Only links made by `addReference` have a slot. For the others the slot stays empty and
        // the handler nil, as in the entries that `addLink` and `addTask` write.
        if (const auto slot = link.getSlot()) {
            copy.links.back().slot = slot.getTarget();
            copy.links.back().handler = uuidOf(slot.getHandlingArtifact());
        }
    }
    for (const auto& property : model.query<SharedProperty>()) {
        copy.properties.push_back({property.getUuid(), property.getName(), property.getValue()});
        for (const auto& item : property.getAssociations())
            copy.properties.back().items.push_back(item.getUuid());
    }
    for (const auto& task : model.query<TaskEvidence>()) {
        copy.tasks.push_back({task.getUuid(), task.getCustomId(), task.getDirectStale()});
        // Artifacts go before tasks into the one baseline list, the order in which `addTask`
        // writes its expected entry.
        for (const auto& entry : task.getArtifactBaseline())
            copy.tasks.back().baseline.push_back(uuidOf(entry.getReference()));
        for (const auto& entry : task.getTaskBaseline())
            copy.tasks.back().baseline.push_back(uuidOf(entry.getReference()));
    }
    return copy;
}

/// Applies each operation to a real graph and to the reference. Both list in the order of creation,
/// so a position names the same thing in both.
class RandomOperations : public testing::TestWithParam<unsigned> {
protected:
    // The graph has to be opened first, since `model()` dereferences it. The storages are created
    // outside a transaction, so no rollback removes them, and `any<ArtifactStorage>()` can rely on
    // finding one.
    RandomOperations() {
        reopen();
        for (const auto& name : storageNames)
            ArtifactStorage::Builder{"test", name}.createStorage(model());
    }
    // Ends open transactions from the innermost outwards. Leaving this to the vector would not do,
    // as it promises no order for destroying its elements.
    ~RandomOperations() override { rollBackAll(); }

    void step() {
        using Self = RandomOperations;
        // Relative weights with a sum of 127: creating an artifact gets 20 of 127 draws, about 157
        // of 1000 steps, and replacing a storage about 8. Beginning outweighs committing alone, so
        // transactions also get nested.
        static constexpr std::pair<int, void (Self::*)()> operations[] = {
            {20, &Self::createArtifact}, {8, &Self::updateArtifact}, {8, &Self::moveFile},
            {5, &Self::removeArtifact},  {1, &Self::replaceStorage}, {20, &Self::addLink},
            {20, &Self::changeLink},     {8, &Self::addProperty},    {5, &Self::changeProperty},
            {5, &Self::addTask},         {4, &Self::changeTask},     {9, &Self::begin},
            {7, &Self::commit},          {4, &Self::rollBack},       {2, &Self::failToCommit},
            {1, &Self::reopen},
        };
        std::vector<int> weights;
        for (const auto& operation : operations)
            weights.push_back(operation.first);
        std::discrete_distribution<> choice(weights.begin(), weights.end());
        (this->*operations[choice(random_)].second)();
    }

    void check() {
        // Must come first: `expectListing` pairs model and reference by position, which works only
        // once both are known to hold the same entries in the same order. On a mismatch the
        // assertion leaves this method and the other checks are skipped.
        ASSERT_TRUE(snapshot(model()) == expected_) << graphText(*graph_);
        checkIds();
        checkListings();
        checkQueries();
    }

    void reopen() {
        // The transactions belong to the model of the graph about to be replaced, so they have to
        // end before it goes. `expected_` then holds just what was committed, and that is what the
        // reopened file must contain.
        rollBackAll();
        // The new graph is opened before the assignment destroys the old one.
        graph_ = std::make_unique<gdb::Graph>(folder_.path("graph.db"));
    }

private:
    const qf::zero::Model& model() const { return graph_->getModel(); }
    // Needs a count above zero, because of the modulo. Callers pass a constant or make sure first
    // that there is something to choose from.
    std::size_t below(std::size_t count) { return random_() % count; }
    auto pick(const auto& values) { return values[below(values.size())]; }

    /// A false handle when the graph has none.
    template <class T>
    T any() {
        // Copies one handle out of the listing. With nothing to pick no random number is drawn.
        const auto all = model().query<T>();
        return all.empty() ? T() : pick(all);
    }

    // Dereferences the search result unchecked, so the element must have an entry. This holds
    // because the test stops at the first difference. The reference returned is valid only until
    // the list of entries changes.
    static auto& entryOf(auto& entries, const ModelElement& element) {
        return *std::ranges::find_if(
            entries, [&](const auto& entry) { return entry.uuid == element.getUuid(); });
    }

    void createArtifact() {
        const Artifact::Builder builder{pick(types), pick(names)};
        const auto storage = any<ArtifactStorage>();
        // Two of three attempts aim at an element, provided an artifact exists; the rest create a
        // file. Elements are placed directly under the file of the neighbour, even if that
        // neighbour is an element itself.
        const auto neighbour = below(3) ? any<Artifact>() : Artifact();
        const auto owner = neighbour ? neighbour.getFile().getUuid() : storage.getUuid();
        const auto create = [&] {
            return neighbour ? builder.createElement(neighbour.getFile())
                             : builder.createFile(storage);
        };
        // The address is taken within this owner. The graph must refuse, and the reference stays
        // as it is, so the next check also shows that the refused call left nothing behind.
        if (!expected_.find(owner, builder.address).is_nil()) {
            EXPECT_THROW(create(), std::invalid_argument);
            return;
        }
        // Recorded apart from `expected_`, so that the UUID is remembered after a removal or a
        // rollback.
        everCreated_.push_back(create().getUuid());
        expected_.artifacts.push_back({everCreated_.back(), owner, builder.address, builder.type});
    }

    void updateArtifact() {
        const auto artifact = any<Artifact>();
        if (!artifact)
            return;
        auto& entry = entryOf(expected_.artifacts, artifact);
        entry.type = pick(types);
        entry.label = u"Label " + pick(names);
        // The new values come from an artifact in a separate model. Its address "x" is not among
        // the names used here, so the next check would notice if it were copied along with type
        // and label.
        const auto scratch = qf::zero::Model::create();
        const auto storage = ArtifactStorage::Builder{"test", "scratch"}.createStorage(scratch);
        graph_->updateArtifact(
            artifact, Artifact::Builder{entry.type, u"x", entry.label}.createFile(storage));
    }

    void moveFile() {
        const auto artifact = any<Artifact>();
        if (!artifact)
            return;
        const auto file = artifact.getFile();
        const auto storage = any<ArtifactStorage>();
        const auto address = pick(names);
        const auto occupant = expected_.find(storage.getUuid(), address);
        // Moving a file to where it already is counts as free. Otherwise an occupied address gives
        // a false handle instead of an exception, and nothing moves.
        const bool isFree = occupant.is_nil() || occupant == file.getUuid();
        EXPECT_EQ(graph_->moveArtifact(file, storage, address), isFree ? file : Artifact());
        if (isFree) {
            // Only the entry of the file changes. Its elements name the file by UUID as their
            // owner, and that stays the same, although the ids they are looked up by in `checkIds`
            // follow the new address.
            entryOf(expected_.artifacts, file).owner = storage.getUuid();
            entryOf(expected_.artifacts, file).address = address;
        }
    }

    void removeArtifact() {
        if (const auto artifact = any<Artifact>()) {
            // The reference goes first, while the handle still refers to an existing artifact
            // whose UUID can be read.
            expected_.remove(artifact.getUuid());
            graph_->removeArtifact(artifact);
        }
    }

    void replaceStorage() {
        const auto storage = any<ArtifactStorage>();
        // Takes the custom id before the storage is removed. The new storage gets the same name,
        // so `checkIds` asks with the same ids as before and must no longer find the old files.
        const ArtifactStorage::Builder builder{"test", storage.getCustomId()};
        expected_.remove(storage.getUuid());
        graph_->removeStorage(storage);
        builder.createStorage(model());
    }

    void addLink() {
        const auto source = any<Artifact>();
        if (!source)
            return;
        const auto type = pick(linkTypes);
        // Half of the links are references with a slot and no destination yet, the other half are
        // connected directly. Source and destination may be the same artifact.
        if (below(2)) {
            const SlotTarget target{ResolutionType::Symbol, pick(names), pick(names), {names}};
            graph_->addReference(source, type, target);
            expected_.links.push_back({source.getUuid(), type, nilUuid, target});
        } else {
            const auto destination = any<Artifact>();
            graph_->addRelationship(source, type, destination);
            expected_.links.push_back({source.getUuid(), type, destination.getUuid()});
        }
    }

    void changeLink() {
        if (expected_.links.empty())
            return;
        // One position selects both the relationship and its entry, which relies on the equal
        // order that the last check has confirmed.
        const auto position = below(expected_.links.size());
        const auto link = model().query<Relationship>()[position];
        auto& entry = expected_.links[position];
        const auto target = any<Artifact>();
        // Of eight draws, 0 removes the link. For a link with a slot, 1 moves the slot, 2 and 3
        // disconnect it, and 4 to 7 connect it, so half of the draws connect.
        const auto choice = below(8);
        if (choice == 0) {
            graph_->removeRelationship(link);
            expected_.links.erase(expected_.links.begin() + position);
        } else if (!entry.slot) {
            // A link without a slot cannot be connected again. For it, seven of eight draws end
            // here and must leave it unchanged.
            EXPECT_THROW(graph_->connectRelationship(link, target), std::invalid_argument);
        } else if (choice == 1) {
            entry.slot->parentAddress = pick(names);
            graph_->moveSlot(link.getSlot(), entry.slot->parentAddress, {});
        } else if (choice <= 3) {
            graph_->disconnectRelationship(link, choice == 2);
            entry.destination = nilUuid;
            // With 2 the flag is true and the handler remains; with 3 it is false and the handler
            // is cleared too, which puts the link back among the unresolved ones in
            // `checkListings`.
            entry.handler = choice == 2 ? entry.handler : nilUuid;
        } else {
            // The handler is the file of the target, while the destination is the target itself,
            // so the two differ when the target is an element.
            link.getSlot().setHandlingArtifact(target.getFile());
            graph_->connectRelationship(link, target);
            entry.handler = target.getFile().getUuid();
            entry.destination = target.getUuid();
        }
    }

    // A name together with a value identifies at most one property, since adding and changing both
    // respect an existing pair. Gives nil when there is none.
    Uuid findProperty(const std::string& name, const std::u16string& value) const {
        for (const auto& property : expected_.properties) {
            if (property.name == name && property.value == value)
                return property.uuid;
        }
        return nilUuid;
    }

    void addProperty() {
        const SharedProperty::Builder builder{pick(propertyNames), pick(names)};
        const auto scratch = qf::zero::Model::create();
        const auto property = graph_->addSharedProperty(builder.createSharedProperty(scratch));
        // Looks in the reference, which does not know the property just added, so nil means the
        // pair is new. Otherwise the graph must have returned the existing property, whose entry
        // is found below.
        if (findProperty(builder.name, builder.value).is_nil())
            expected_.properties.push_back({property.getUuid(), builder.name, builder.value});
        if (const auto artifact = any<Artifact>()) {
            property.addAssociation(artifact);
            auto& items = entryOf(expected_.properties, property).items;
            // Associating the same artifact twice must leave a single association.
            if (std::ranges::count(items, artifact.getUuid()) == 0)
                items.push_back(artifact.getUuid());
        }
    }

    void changeProperty() {
        const auto property = any<SharedProperty>();
        if (!property)
            return;
        auto& entry = entryOf(expected_.properties, property);
        const auto name = pick(propertyNames);
        const auto value = pick(names);
        const auto occupant = findProperty(name, value);
        if (below(3) == 0) {
            // Compares with a copy, because `std::erase` takes the value by reference and shifts
            // elements while it runs; an entry inside the vector could change during the
            // comparison.
            std::erase(expected_.properties, ReferenceGraph::PropertyEntry(entry));
            // One draw in three removes the property. Otherwise a pair held by another property
            // must be refused, while setting the property's own current pair is allowed.
            graph_->removeSharedProperty(property);
        } else if (occupant.is_nil() || occupant == entry.uuid) {
            graph_->changeSharedProperty(property, name, value);
            entry.name = name;
            entry.value = value;
        } else {
            EXPECT_THROW(graph_->changeSharedProperty(property, name, value),
                         std::invalid_argument);
        }
    }

    Uuid findTask(const std::string& name) const {
        const auto task =
            std::ranges::find(expected_.tasks, name, &ReferenceGraph::TaskEntry::customId);
        return task == expected_.tasks.end() ? nilUuid : task->uuid;
    }

    void addTask() {
        const auto name = pick(taskNames);
        const auto output = any<Artifact>();
        const auto upstream = any<TaskEvidence>();
        // A name can be used by one task at a time, so there are at most three tasks. The upstream
        // task may be missing, which is expected to leave a nil entry in the baseline.
        if (!findTask(name).is_nil() || !output)
            return;
        const auto task = TaskEvidence::Builder{"task", name}.createTaskEvidence(model());
        task.createIntoTaskBaseline(upstream);
        task.createIntoArtifactBaseline(output, "checksum");
        graph_->addRelationship(task, RelationshipType::Derives, output);
        expected_.tasks.push_back(
            {task.getUuid(), name, false, {uuidOf(output), uuidOf(upstream)}});
        expected_.links.push_back({task.getUuid(), RelationshipType::Derives, output.getUuid()});
    }

    void changeTask() {
        const auto task = any<TaskEvidence>();
        if (task && below(2)) {
            // Flips the expected flag and passes the new value on to the graph in one expression.
            task.setDirectStale(entryOf(expected_.tasks, task).stale ^= true);
        } else if (task) {
            expected_.remove(task.getUuid());
            graph_->removeTaskEvidence(task);
        }
    }

    void begin() {
        // `new auto` constructs the transaction on the heap directly from the returned value,
        // without a move. The pointer lets the vector relocate its entries while the transaction
        // stays in place.
        std::unique_ptr<Transaction> transaction(new auto(model().beginTransaction()));
        open_.push_back({std::move(transaction), expected_});
    }

    void commit() {
        if (open_.empty())
            return;
        // If this throws, the entry stays on the stack, and `failToCommit` needs it there to roll
        // back. After an inner commit the outer entry keeps its older copy, so rolling back the
        // outer one also undoes the inner changes.
        open_.back().transaction->commit();
        open_.pop_back();
    }

    void rollBack() {
        if (open_.empty())
            return;
        // The copy is taken before `pop_back` destroys it. Destroying the uncommitted transaction
        // is what rolls the graph back.
        expected_ = open_.back().before;
        open_.pop_back();
    }

    void rollBackAll() {
        while (!open_.empty())
            rollBack();
    }

    void failToCommit() {
        // Commits the inner transactions normally, so that the limit meets the outermost one,
        // whose commit has to write to the file.
        while (open_.size() > 1)
            commit();
        try {
            // Ends with the `try` block, so the limit is already lifted when the handler rolls
            // back. With nothing open, or if the commit succeeds all the same, no rollback
            // follows.
            const FileSizeLimit limit(0);
            commit();
        } catch (const Exception<database::CannotWrite>&) {
            rollBack();
        }
    }

    template <class T>
    Uuid findById(const Uuid& id) const {
        return uuidOf(graph_->getIndex<T>().findById(id));
    }

    /// Asks for every name there is, so that what is gone must be missing too.
    void checkIds() const {
        // Covers 2 storages with 4 file names each, hence 8 files and 32 elements, then 8
        // properties and 3 tasks.
        for (const auto& storageName : storageNames) {
            const auto storage = ArtifactStorage::createId("test", storageName);
            for (const auto& fileName : names) {
                const auto fileId = Artifact::createFileId(fileName, storage);
                const auto file = expected_.find(storage, fileName);
                EXPECT_EQ(findById<Artifact>(fileId), file);
                for (const auto& name : names) {
                    // Elements are looked up even if the file is missing. The reference is then
                    // asked with a nil owner, which no artifact has, so the index must find
                    // nothing either.
                    EXPECT_EQ(findById<Artifact>(Artifact::createElementId(name, fileId)),
                              expected_.find(file, name));
                }
            }
        }
        for (const auto& name : propertyNames) {
            for (const auto& value : names) {
                EXPECT_EQ(findById<SharedProperty>(SharedProperty::createId(name, value)),
                          findProperty(name, value));
            }
        }
        for (const auto& name : taskNames)
            EXPECT_EQ(findById<TaskEvidence>(TaskEvidence::createId("task", name)), findTask(name));
        for (const auto& uuid : everCreated_) {
            // Both sides are truth values: a UUID is found in the model exactly when the reference
            // has one entry for it. Those of removed and rolled back artifacts must therefore be
            // gone.
            EXPECT_EQ(uuidOf(model().findElement(uuid)) == uuid,
                      std::ranges::count(expected_.artifacts, uuid,
                                         &ReferenceGraph::ArtifactEntry::uuid) == 1);
        }
    }

    /// Expects those of all `T` whose entry has `value` in `field`, in their order.
    template <class T>
    void expectListing(const auto& listed, const auto& entries, auto field,
                       const auto& value) const {
        // `field` may be a pointer to a member or a callable, as `std::invoke` accepts both.
        // Because whole vectors are compared, a wrong order or a duplicate fails as well.
        const auto all = model().query<T>();
        std::vector<ModelElement> wanted;
        for (std::size_t position = 0; position < all.size(); ++position) {
            if (std::invoke(field, entries[position]) == value)
                wanted.push_back(all[position]);
        }
        EXPECT_EQ(std::vector<ModelElement>(listed.begin(), listed.end()), wanted);
    }

    void checkListings() {
        using Entry = ReferenceGraph::ArtifactEntry;
        using Link = ReferenceGraph::LinkEntry;
        // Binds by position, so it depends on the order in which `ReferenceGraph` declares its
        // members.
        const auto& [artifacts, links, properties, tasks] = expected_;
        for (const auto& type : types)
            expectListing<Artifact>(model().query<Artifact>(type), artifacts, &Entry::type, type);
        for (const auto& storage : model().query<ArtifactStorage>()) {
            expectListing<Artifact>(storage.getArtifacts(), artifacts, &Entry::owner,
                                    storage.getUuid());
        }
        for (const auto& name : propertyNames) {
            expectListing<SharedProperty>(model().query<SharedProperty>(name), properties,
                                          &ReferenceGraph::PropertyEntry::name, name);
        }
        // What counts is the handler and not the destination: a new reference is unresolved, and
        // one that was disconnected but kept its handler is not.
        const auto isUnresolved = [](const Link& link) {
            return link.slot && link.handler.is_nil();
        };
        expectListing<Relationship>(Slot::queryUnresolved(model()), links, isUnresolved, true);

        // One random artifact per step keeps this affordable. The pick advances `random_`, so
        // adding or removing a draw in a check changes the operations that follow for each seed.
        if (const auto item = any<Artifact>()) {
            const auto& uuid = item.getUuid();
            expectListing<Artifact>(item.getElements(), artifacts, &Entry::owner, uuid);
            expectListing<Relationship>(item.getOutgoingRelationships(), links, &Link::source,
                                        uuid);
            expectListing<Relationship>(item.getIncomingRelationships(), links, &Link::destination,
                                        uuid);
            // Includes Derives, which `linkTypes` lacks, because outputs of tasks are the
            // destinations of such links.
            for (const auto type : {RelationshipType::Requires, RelationshipType::Contains,
                                    RelationshipType::Traces, RelationshipType::Derives}) {
                const auto isOfType = [&](const Link& link) {
                    return link.destination == uuid && link.type == type;
                };
                expectListing<Relationship>(item.getIncomingRelationships(type), links, isOfType,
                                            true);
            }
            expectListing<Relationship>(item.getSlots(), links, &Link::handler, uuid);
        }
    }

    // The same queries run after every step, so the cache always has their previous answers.
    void checkQueries() const {
        std::vector configurations{gdb::QueryConfiguration(gdb::queries::allUnits)};
        for (const auto& artifact : expected_.artifacts) {
            // Each artifact serves as a start point, whether or not it carries a mark.
            // `emplace_back` returns the new entry, so the parameter is set on the stored
            // configuration.
            configurations.emplace_back(gdb::queries::unitAssociations)
                .setParameter(gdb::queries::startPointUuid, uuidToUString(artifact.uuid));
        }
        for (const auto& configuration : configurations) {
            // `runNamedQuery` works on the model directly and supplies the answer that the
            // possibly cached one must match.
            EXPECT_EQ(graph_->liveQuery(configuration).getItems(),
                      gdb::runNamedQuery(model(), configuration).getItems());
        }
    }

    struct OpenTransaction {
        std::unique_ptr<Transaction> transaction;
        // State of the reference when the transaction began, restored on rollback.
        ReferenceGraph before;
    };

    // A seed repeats its run with the same standard library. Another library may choose other
    // operations, since the standard leaves the algorithm of `discrete_distribution` open.
    std::mt19937 random_{GetParam()};
    // Declared before the graph so that it is destroyed after it, when the database in the folder
    // is no longer in use.
    TempFolder folder_;
    std::unique_ptr<gdb::Graph> graph_;
    ReferenceGraph expected_;
    std::vector<OpenTransaction> open_;
    std::vector<Uuid> everCreated_;
};

TEST_P(RandomOperations, LeaveTheSameGraphAndAnswersAsTheReference) {
    for (int count = 1; count <= 1000; ++count) {
        step();
        check();
        // An assertion that fails inside `check` only leaves that method, so the loop has to stop
        // by itself. Going on would break the equal positions that the operations rely on.
        ASSERT_FALSE(HasFailure()) << "after operation " << count;
    }
    // Discards what is still uncommitted and compares once more with what the file holds.
    reopen();
    check();
}

// The end of the range is excluded, so the seeds are 1 to 6, which makes 6000 operations in total.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomOperations, testing::Range(1u, 7u));

} // namespace

} // namespace alm::test
