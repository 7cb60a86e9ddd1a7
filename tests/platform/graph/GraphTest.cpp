/*
 * Checks the graph as a whole: handles that outlive their elements, transactions, copies between
 * graphs, and keeping a graph in a file. The tests of `GraphOperations` work in memory, while
 * `StoredGraph` fills a graph in a temporary file first. Many tests turn the graph into text
 * before and after an operation and compare the two, which catches side effects that nobody
 * thought to check. A handle converts to false once its element is gone, and using it then throws.
 */
#include "common/FileSizeLimit.h"
#include "common/GraphText.h"
#include "common/TempFolder.h"
#include "foundation/Messages.h"
#include "platform/graph/GraphFixture.h"

#include <sstream>

namespace alm::test {

namespace {

using enum RelationshipType;
using testing::ElementsAre;
using testing::IsEmpty;

class GraphOperations : public GraphFixture {};

TEST_F(GraphOperations, AHandleThatOutlivesItsElementIsHarmless) {
    const auto a = file("a");
    const auto block = child(a, "block");
    const auto reference = refer(block, Traces, a);
    const auto slot = reference.getSlot();

    // Removing the file also takes the element in it, the reference of that element and the
    // reference's slot.
    EXPECT_TRUE(graph->removeArtifact(a));

    EXPECT_FALSE(a || block || reference || slot || block.as<Item>());
    EXPECT_THROW(block.getFile(), std::logic_error);
    EXPECT_THROW(slot.getTarget(), std::logic_error);
    EXPECT_THROW(a.setLabel(u"late"), std::logic_error);
    EXPECT_FALSE(graph->removeArtifact(a));
    // The same address gives a new artifact; the old handle stays ended and does not change over
    // to it.
    EXPECT_NE(file("a"), a);
}

TEST_F(GraphOperations, AHandleThatOutlivesItsGraphIsHarmless) {
    const auto block = child(file("a"), "block");
    const auto reference = refer(block, Traces, file("b"));
    mark(block, "unit");
    // Made before the graph goes away, so the result outlives it too. Its list can still be read,
    // but the items in it have ended.
    const auto units = graph->liveQuery(gdb::QueryConfiguration(gdb::queries::allUnits));

    graph.reset();

    EXPECT_FALSE(block || reference || storage || units.getItems().at(0));
    EXPECT_THROW(block.getOutgoingRelationships(), std::logic_error);
    EXPECT_THROW(reference.getDestinationItem(), std::logic_error);
    EXPECT_THROW(block.getModel(), std::logic_error);
}

TEST_F(GraphOperations, ARollbackRevivesHandlesAndEndsThoseOfNewElements) {
    const auto old = child(file("a"), "block");
    const auto id = old.getId();

    auto transaction = graph->getModel().beginTransaction();
    graph->removeArtifact(old.getFile());
    const auto successor = child(file("a"), "block");
    // Ids follow from names, so the successor takes over the id of the removed element for as long
    // as the transaction lasts.
    EXPECT_EQ(graph->getIndex<Artifact>().findById(id), successor);
    transaction.rollBack();

    // The rollback turns both around: the handle made inside the transaction ends, and the one
    // whose element was removed there is valid again.
    EXPECT_FALSE(successor);
    EXPECT_EQ(old.getAddress(), u"block");
    EXPECT_EQ(graph->getIndex<Artifact>().findById(id), old);
    // An id is looked up among the elements of one type only, so that of an artifact finds no
    // task.
    EXPECT_FALSE(graph->getIndex<TaskEvidence>().findById(id));
}

TEST_F(GraphOperations, CommittingAroundAnOpenTransactionKeepsNothing) {
    auto outer = graph->getModel().beginTransaction();
    const auto a = file("a");
    auto inner = graph->getModel().beginTransaction();

    // The outer transaction cannot be committed while the inner one is open. The attempt fails
    // both, so the inner commit throws as well and the file created between them is gone.
    EXPECT_THROW(outer.commit(), std::logic_error);
    EXPECT_THROW(inner.commit(), std::logic_error);
    EXPECT_FALSE(a);
}

TEST_F(GraphOperations, ElementsOfAnotherGraphAreCopiedButNeverLinked) {
    const auto block = child(file("a"), "block");
    block.setCustomData(u"key", u"value");
    block.getFile().setChecksum("analysed");
    gdb::Graph other;

    const auto copy = other.addArtifact(block);

    // The id depends on names and is the same in both graphs, whereas the uuid is new. Custom data
    // is copied, the checksum of the file is not.
    EXPECT_EQ(copy.getId(), block.getId());
    EXPECT_NE(copy.getUuid(), block.getUuid());
    EXPECT_EQ(copy.getCustomData(u"key"), u"value");
    EXPECT_EQ(copy.getFile().getChecksum(), "");
    // Adding the element again finds the existing copy instead of making a second one.
    EXPECT_EQ(other.addArtifact(block), copy);

    const auto build = task("build");
    // Taken after the task was added, so that the comparison at the end covers just the three
    // refused calls.
    const auto before = graphText(*graph);
    EXPECT_THROW(graph->addRelationship(block, Traces, copy), std::invalid_argument);
    EXPECT_THROW(build.createIntoArtifactBaseline(copy, ""), std::invalid_argument);
    EXPECT_FALSE(graph->removeArtifact(copy));
    EXPECT_EQ(graphText(*graph), before);
}

TEST_F(GraphOperations, TheDerivingTaskIsTheLatestThatWroteTheArtifactOrItsFile) {
    const auto out = file("out");
    const auto first = child(out, "first");
    const auto second = child(out, "second");
    const auto write = [&](const std::string& name, const Artifact& output) {
        auto writer = task(name);
        graph->addRelationship(writer, Derives, output);
        return writer;
    };
    // Runs from the file to the task, the opposite direction of `write`, and therefore does not
    // make the task a writer of the file.
    graph->addRelationship(out, Derives, task("reader"));
    EXPECT_FALSE(graph->getDerivingTaskEvidence(out));

    const auto ofElement = write("element", first);
    // So far only the element `first` has been written. That answers for the file around it and,
    // through the file, for its sibling `second`.
    EXPECT_EQ(graph->getDerivingTaskEvidence(out), ofElement);
    EXPECT_EQ(graph->getDerivingTaskEvidence(second), ofElement);

    const auto ofFile = write("file", out);
    const auto ofSecond = write("second", second);
    // The order of writes was element, file, second. For `first` the write of its file is later
    // than its own, and the still later one to its sibling does not count; `second` was itself
    // written last.
    EXPECT_EQ(graph->getDerivingTaskEvidence(first), ofFile);
    EXPECT_EQ(graph->getDerivingTaskEvidence(second), ofSecond);
}

class StoredGraph : public GraphFixture {
protected:
    /// Gives every stored field a value other than its default.
    StoredGraph() {
        // Has to come first, as it puts an empty graph in place of the current one and replaces
        // `storage`.
        keepIn(path);
        storage.setDerivedFolders({u"out"});
        storage.setZORBINSearchPath({u"models"});
        const auto a = file("a");
        // Lies outside the basic plane, so it is stored from a surrogate pair.
        a.setLabel(u"\U0001f697");
        a.setIsDerived(true);
        a.setChecksum("abc");
        a.setLastAnalysisStatus(AnalysisStatusType::UNSAVED);
        a.setLastAnalysisInfo(u"info");
        const auto block = child(a, "block");
        refer(block, Traces, file("b"));
        // Is never connected to a target, unlike the reference above, so the file holds both a
        // resolved and an unresolved one.
        graph->addReference(block, Requires, {ResolutionType::Symbol, u"m", u"e", {{u"model"}}});

        const auto build = task("build");
        build.setDirectStale(true);
        build.setTransitiveStale(true);
        build.setQueryStale(true);
        build.createIntoArtifactBaseline(a, "abc");
        build.createIntoTaskBaseline(task("generate"));
        gdb::QueryConfiguration query(u"query");
        query.setParameter(u"name", u"value");
        build.createIntoQueryBaseline(query, "42");
        for (const auto& holder :
             std::vector<CustomDataHolder>{storage, a, build, mark(block, "unit")})
            holder.setCustomData(u"key", u"value");
    }

    std::string inMemory() const { return graphText(*graph, Uuids::Shown); }
    // Opens the file a second time, which takes it away from `graph`. From then on `graph` can be
    // read but not changed, so call this after the last change of a test.
    std::string inFile() const { return graphText(gdb::Graph(path), Uuids::Shown); }

    // Declared before `path`, which is made from it.
    TempFolder folder;
    const std::u16string path = folder.path("graph.db");
};

TEST_F(StoredGraph, EveryFieldSurvivesReopening) {
    EXPECT_EQ(inFile(), inMemory());
}

TEST_F(StoredGraph, ARenewedRelationshipKeepsAllButItsPlace) {
    const auto block = graph->findElement(graph->findFile(storage, u"a"), u"block");
    const auto relationships = block.getOutgoingRelationships();
    ASSERT_EQ(relationships.size(), 2u);
    const auto before = inMemory();
    // Drops the lines that tell the order, the only ones a renewal may change.
    const auto withoutOrder = [](const std::string& text) {
        std::string kept;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("order "))
                kept += line + '\n';
        }
        return kept;
    };
    {
        // A renewal that is rolled back must leave the whole text as it was, the order included.
        auto transaction = graph->getModel().beginTransaction();
        graph->renewRelationship(relationships.front());
        transaction.rollBack();
    }
    EXPECT_EQ(inMemory(), before);

    // The first renewal ended this handle and the rollback revived it, so it can be used again
    // here. This time it ends for good, and the new relationship goes to the end of the list.
    const auto renewed = graph->renewRelationship(relationships.front());

    EXPECT_FALSE(relationships.front());
    EXPECT_THAT(block.getOutgoingRelationships(), ElementsAre(relationships.back(), renewed));
    EXPECT_EQ(withoutOrder(inMemory()), withoutOrder(before));
    EXPECT_NE(inMemory(), before);
    EXPECT_EQ(inFile(), inMemory());
}

TEST_F(StoredGraph, AQueryChecksumSurvivesReopening) {
    const gdb::QueryConfiguration units(gdb::queries::allUnits);
    EXPECT_EQ(gdb::Graph(path).liveQuery(units).getChecksum(),
              graph->liveQuery(units).getChecksum());
}

TEST_F(StoredGraph, AFailedCommitLeavesMemoryAndFileAsTheyWere) {
    const auto before = inMemory();
    const auto clear = [&] {
        // Lets no file grow, so the commit cannot write. The limit lasts only as long as this
        // scope and is lifted again when the exception leaves it, before the comparisons.
        const FileSizeLimit limit(0);
        graph->clear();
    };
    EXPECT_THROW(clear(), Exception<database::CannotWrite>);
    EXPECT_EQ(inMemory(), before);
    EXPECT_EQ(inFile(), before);
}

TEST_F(StoredGraph, ClearingLeavesNothing) {
    graph->clear();
    EXPECT_THAT(inFile(), IsEmpty());
}

TEST_F(StoredGraph, AChangeThatIsUndoneWritesNothing) {
    // New commits are appended to this write-ahead log of SQLite, so equal contents mean that
    // nothing was written.
    const auto before = folder.read("graph.db-wal");
    auto transaction = graph->getModel().beginTransaction();
    // Every change is taken back before the commit: the file is created and removed, and the
    // folder list returns to its first value.
    graph->removeArtifact(file("passing"));
    storage.setDerivedFolders({});
    storage.setDerivedFolders({u"out"});
    transaction.commit();

    // Compared inside the macro, so that a failure does not print the binary log.
    EXPECT_TRUE(folder.read("graph.db-wal") == before);
}

TEST_F(StoredGraph, AGraphThatLostItsFileCanBeReadButNotChanged) {
    const auto before = inMemory();
    // Opening the same path takes the file over from `graph`, whose next change then fails while
    // its contents stay readable.
    gdb::Graph successor(path);

    EXPECT_THROW(file("late"), Exception<database::Closed>);
    EXPECT_EQ(inMemory(), before);
    // The end of the former owner must not disturb the new one, which can still write.
    graph.reset();
    EXPECT_NO_THROW(successor.clear());
}

} // namespace

} // namespace alm::test
