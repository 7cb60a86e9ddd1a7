/*
 * Checks how records of changed files and folders become artifacts in the graph, and which records
 * are kept when one cannot be taken in. Some tests let the project's service find the changes,
 * with `run(FileChange)` or `project.update`. Others hand chosen records to the job with `apply`,
 * which returns what the job gives back. Both ways work on the graph of the same project, so a
 * call begins with what the one before it left.
 */
#include "jobs/FileChangeUpdateJob.h"

#include "JobFixture.h"
#include "common/Unprivileged.h"
#include "jobs/SafeMultiTransactionList.h"
#include "jobs/Worker.h"
#include "project/FakeHandlerService.h"
#include "storage/ArtifactTracker.h"
#include "storage/StorageHelper.h"
#include "support/Messages.h"

namespace alm::test {

namespace {

using namespace artifactservice;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

class ApplyingFileChanges : public JobFixture {
protected:
    std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const auto& file : project.graph().getAllFileArtifacts()) {
            if (file.getAddress() != u"alm-project.json")
                names.push_back(nameOf(file));
        }
        return names;
    }

    /// Runs the job on exactly these records, by default in the project's storage, and returns
    /// those that it gives back.
    ArtifactTracker::Records apply(ArtifactTracker::Records records, ArtifactStorage storage = {}) {
        const auto graph = project.service()->getGraph();
        // Only the project's storage has a handler, so only there does the job complete.
        const bool projectStorage = !storage;
        // A default handle is false, so the flag above must be taken before the project's storage
        // goes into it.
        if (projectStorage)
            storage = StorageHelper(graph).getStorages(false).at(0);
        // A tracker of its own holds just the given records, whatever the project's has noticed of
        // the same files.
        const auto tracker = ArtifactTracker::create(false);
        tracker->setObservableStorages({storage});
        tracker->restoreRecords(storage.getUuid(), std::move(records));

        Worker<FileChangeUpdateJob> worker(createOperationForService(*project.service(), 0));
        auto& manager = *worker.resourceManager;
        worker.providedRequests = {manager.provideExternal(GraphResource(graph)),
                                   manager.provideExternal(TrackerResource(tracker)),
                                   manager.provideExternal(PendingListResource(
                                       std::make_shared<SafeMultiTransactionList>()))};
        const auto done = manager.requestExternal<CompletionMark>(uuidToUString(storage.getUuid()));
        worker();
        EXPECT_EQ(done->available(), projectStorage);
        return tracker->pollRecords();
    }
};

TEST_F(ApplyingFileChanges, AMovedFileKeepsItsArtifactAndItsIncomingTraces) {
    project.write("b/x.reqs", R"({"elements": [{"id": "R1"}]})");
    project.write("t.tests", R"({"elements": [{"id": "T1",
                                 "traces": [{"file": "b/x.reqs", "element": "R1"}]}]})");
    project.update();
    const Artifact element = project.artifact("b/x.reqs", "R1");

    // The addition sorts before the removal in one move, and after it in the other.
    for (const auto& [from, to] : {std::pair{"b/x.reqs", "a/x.reqs"}, {"a/x.reqs", "c/x.reqs"}}) {
        project.move(from, to);
        run(FileChange);
        EXPECT_EQ(project.artifact(to, "R1"), element);
        // A move leaves no analysis to do, since the content is the same and the elements stay
        // with the artifact.
        EXPECT_EQ(pending(), (Pending{{FileResolution, 1}}));
        project.update();
        EXPECT_THAT(targets("t.tests", "T1"), ElementsAre(std::string(to) + "#R1"));
    }
}

TEST_F(ApplyingFileChanges, OnlyTheFirstFileOfTheSameNameAndContentIsTheMovedOne) {
    project.write("m/x.txt", "same");
    project.update();
    const Artifact original = project.artifact("m/x.txt");

    project.remove("m/x.txt");
    project.write("a/renamed.txt", "same");
    project.write("b/x.txt", "changed");
    project.write("c/x.txt", "same");
    project.write("d/x.txt", "same");
    run(FileChange);

    // Of the four new files, "a/renamed.txt" has another name and "b/x.txt" another content.
    // "c/x.txt" and "d/x.txt" match in both, and the first takes the artifact. The other three are
    // new and wait for analysis.
    EXPECT_EQ(project.artifact("c/x.txt"), original);
    EXPECT_EQ(pending(), (Pending{{Analysis, 3}, {FileResolution, 1}}));
}

TEST_F(ApplyingFileChanges, AFileThatMovesAfterAFailedAnalysisIsAnalysedAgain) {
    project.write("a/x.reqs", "{}");
    project.update();
    project.write("a/x.reqs", "{");
    project.update();
    const Uuid uuid = project.artifact("a/x.reqs").getUuid();
    project.close();

    project.remove("a");
    // The artifact still has the checksum of this content from its last good analysis. Without a
    // look at the failed status the file would pass for up to date.
    project.write("b/x.reqs", "{}");
    project.update();

    EXPECT_EQ(project.artifact("b/x.reqs").getUuid(), uuid);
    EXPECT_EQ(project.artifact("b/x.reqs").getLastAnalysisStatus(), AnalysisStatusType::SUCCESS);
}

TEST_F(ApplyingFileChanges, AFolderRecordStandsForWhatIsThereOrForWhatWas) {
    for (const auto* address : {"a/1", "a/b/2", "a/.hidden", "ab/3", "other/4", "star*"})
        project.write(address, address);

    apply({project.path("a*"), u"ab/*", u"star*"});
    EXPECT_THAT(files(), UnorderedElementsAre("a/1", "a/b/2", "ab/3", "star*"));

    project.remove("a");
    project.remove("star*");
    apply({u"a*", u"star*"});
    EXPECT_THAT(files(), ElementsAre("ab/3"));

    // What was there may have gone from a folder that is still there.
    project.remove("ab/3");
    project.write("ab/5", "ab/5");
    apply({u"ab/*"});
    EXPECT_THAT(files(), ElementsAre("ab/5"));
}

TEST_F(ApplyingFileChanges, AnUnreadableFolderKeepsItsArtifactsAndItsRecord) {
    project.write("a/locked/old", "1");
    project.update();
    project.write("a/locked/new", "2");
    project.write("a/open/new", "3");

    ArtifactTracker::Records left;
    {
        const Unreadable locked(project.root() / "a/locked");
        // The second call gets what the first gave back, so the record outlives repeated failures,
        // each of which is reported.
        left = apply(apply({u"a/*"}));
    }
    // "a/locked/old" stays, since a folder that cannot be read does not show that its file is
    // gone.
    EXPECT_THAT(files(), UnorderedElementsAre("a/locked/old", "a/open/new"));
    EXPECT_THAT(project.messageKeys(), ElementsAre("FolderAccessDenied", "FolderAccessDenied"));

    EXPECT_THAT(apply(left), IsEmpty());
    EXPECT_TRUE(project.artifact("a/locked/new"));
}

TEST_F(ApplyingFileChanges, AFailureChangesNothingAndLosesNoRecord) {
    FakeHandlerService fake;
    project.write("gone", "");
    project.update();
    fake.getFileType = [](const auto&) -> std::string { throw std::runtime_error("no type"); };
    project.remove("gone");
    project.write("a.fake", "a");
    project.write("new", "new");

    project.update();
    // Nothing of the batch is applied: "new" has no artifact yet, although nothing is wrong with
    // it, and "gone" keeps its own.
    EXPECT_THAT(files(), ElementsAre("gone"));
    EXPECT_THAT(project.messageKeys(), ElementsAre("no type"));
    EXPECT_EQ(pending(), (Pending{{FileChange, 1}}));

    // A service that declines a file leaves it to the next.
    fake.getFileType = [](const auto&) { return ""; };
    project.update();
    EXPECT_THAT(files(), UnorderedElementsAre("a.fake", "new"));
    EXPECT_EQ(project.artifact("a.fake").getType(), "file");
}

TEST_F(ApplyingFileChanges, AStorageWithoutHandlerIsNamedByItsFolderAndType) {
    const auto storage =
        ArtifactStorage::Builder{"retired", "old"}.createStorage(project.graph().getModel());
    // The message names the storage by this address, as there is no handler to ask.
    storage.setCustomData(ArtifactStorage::addressKey, u"/where/it/used/to/be");

    apply({u"a.txt"}, storage);
    ASSERT_EQ(project.messages.size(), 1u);
    EXPECT_EQ(project.messages[0].getId(),
              artifact_service::NoStorageHandler(u"/where/it/used/to/be", "retired"));
}

} // namespace

} // namespace alm::test
