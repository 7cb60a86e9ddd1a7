#include "common/ScopedFlag.h"
#include "common/TempFolder.h"
#include "foundation/File.h"
#include "foundation/Text.h"
#include "graph/NamedQueries.h"
#include "project/FakeHandlerService.h"
#include "project/Task.h"
#include "project/TestProject.h"
#include "support/Messages.h"

#include <gmock/gmock.h>

#include <thread>

namespace alm::test {

namespace {

namespace fs = std::filesystem;
using artifact_service::UpdatePending;
using enum StalenessType;

/// A verdict in words: "stale" or "up to date" for each task, or the refusal with the first of
/// what lags and how many more, as "update first: a.reqs +0".
std::string verdictOf(TestProject& project, const std::vector<Uuid>& tasks,
                      const std::unordered_set<StalenessType>& kinds = {All}) {
    try {
        std::string words;
        for (const auto& status : project.service()->updateStaleness(tasks, kinds))
            words +=
                std::string(words.empty() ? "" : ", ") + (status.Stale ? "stale" : "up to date");
        return words;
    } catch (const Exception<UpdatePending>& refusal) {
        const auto& arguments = refusal.GetBaseMsgIDObj().arguments;
        return "update first: " + fl::i18n::to_string(std::get<std::u16string>(arguments.at(0))) +
               " +" + std::to_string(std::get<std::int64_t>(arguments.at(1)));
    }
}

/// Takes in what is on disk once the stamps can vouch for it.
void settledUpdate(TestProject& project) {
    project.settle();
    project.update();
}

/// A project with a task on each kind of thing that a verdict reads, all up to date.
class Desk {
public:
    Desk() {
        project.write("a.reqs", R"({"elements": [{"id": "R1"}]})");
        project.write("lib/b.txt", "b");
        project.write("brake.model", R"({"traces": [{"file": "a.reqs", "element": "R1"}]})");
        project.write("out/a.c", "a.c");
        settledUpdate(project);
        reqs = record({"reqs", {"a.reqs#R1"}});
        other = record({"other", {"lib/b.txt"}});
        units = record({"units", {}, {}, {}, {gdb::QueryConfiguration(gdb::queries::allUnits)}});
        upstream = record({"upstream", {"a.reqs"}, {"out/a.c"}});
        downstream = record({"downstream", {"out/a.c"}});
    }

    Uuid record(const Task& task) { return project.service()->addTaskEvidence(task.builder()); }
    std::string verdict(const std::vector<Uuid>& tasks,
                        const std::unordered_set<StalenessType>& kinds = {All}) {
        return verdictOf(project, tasks, kinds);
    }

    TestProject project{R"({"name": "Test", "derivedFolders": ["out"],
                            "classifiers": {"unit": ["Role", "Unit"]},
                            "labels": {"brake.model": {"Role": "Unit"}}})"};
    Uuid reqs, other, units, upstream, downstream;
};

TEST(Verdict, IsRefusedWhileWhatItReadsHasAChangeThatNoUpdateHasTakenIn) {
    // Neither the host nor an update has taken the change from the kernel's queue.
    const struct {
        const char* name;
        std::function<void(TestProject&)> change;
        /// What the verdicts on a.reqs, on lib/b.txt and on the units say before the update.
        std::string reqs, other, units;
    } cases[] = {
        {"an edited file",
         [](TestProject& project) { project.write("a.reqs", R"({"elements": [{"id": "R2"}]})"); },
         "update first: a.reqs +0", "up to date", "update first: a.reqs +0"},
        {"a removed file", [](TestProject& project) { project.remove("a.reqs"); },
         "update first: a.reqs +0", "up to date", "update first: a.reqs +0"},
        {"a moved folder", [](TestProject& project) { project.move("lib", "moved/lib"); },
         "up to date", "update first: lib/b.txt +0", "update first: lib/b.txt +1"},
        {"a new file", [](TestProject& project) { project.write("new.txt", "new"); }, "up to date",
         "up to date", "update first: new.txt +0"},
        {"a new unit",
         [](TestProject& project) {
             project.write("alm-project.json", R"({"name": "Test", "derivedFolders": ["out"],
                 "classifiers": {"unit": ["Role", "Unit"]},
                 "labels": {"brake.model": {"Role": "Unit"}, "lib/b.txt": {"Role": "Unit"}}})");
         },
         "up to date", "up to date", "update first: alm-project.json +0"},
    };
    for (const auto& [name, change, reqs, other, units] : cases) {
        SCOPED_TRACE(name);
        Desk desk;
        change(desk.project);

        EXPECT_EQ(desk.verdict({desk.reqs}), reqs);
        EXPECT_EQ(desk.verdict({desk.other}), other);
        EXPECT_EQ(desk.verdict({desk.units}), units);
        // The task downstream is judged by its upstream task's files too, unless only its own
        // files are checked.
        EXPECT_EQ(desk.verdict({desk.downstream}), reqs);
        EXPECT_EQ(desk.verdict({desk.downstream}, {Direct}), "up to date");
        EXPECT_EQ(desk.verdict({desk.downstream}, {Transitive}), "up to date");
        // One task that would be judged on an old graph takes the whole request with it.
        EXPECT_THAT(desk.verdict({desk.other, desk.reqs, desk.units}),
                    testing::StartsWith("update first"));

        settledUpdate(desk.project);
        EXPECT_THAT(desk.verdict({desk.reqs, desk.other, desk.units}),
                    testing::Not(testing::StartsWith("update first")));
    }
}

TEST(Verdict, ListsEveryFileThatItReadsAndLags) {
    Desk desk;
    desk.project.write("lib/b.txt", "edited");
    desk.project.write("a.reqs", R"({"elements": [{"id": "R2"}]})");

    EXPECT_EQ(desk.verdict({desk.other, desk.reqs}), "update first: a.reqs +1");
    settledUpdate(desk.project);
    EXPECT_EQ(desk.verdict({desk.other, desk.reqs}), "stale, stale");
}

TEST(Verdict, IsRefusedWhileAnAnalysisThatWasPutBackIsPending) {
    // Each update reads the file while another program writes it, so the analysis drops its result
    // and puts the file back: where the watch sees the write, and where nothing can tell of it
    // but the file's stamp.
    const struct {
        const char* name;
        bool trackFiles = true;
        bool linkedOutside = false;
    } cases[] = {{"written through its own name"},
                 {"written through another name, outside the project", true, true},
                 {"written with \"trackfiles\" off", false}};
    for (const auto& [name, trackFiles, linkedOutside] : cases) {
        SCOPED_TRACE(name);
        const ScopedFlag tracking(ArtifactService::GblStartupCfg_TrackFiles, trackFiles);
        FakeHandlerService fake;
        TempFolder elsewhere;
        TestProject project;
        project.write("a.fake", "first");
        if (linkedOutside)
            fs::create_hard_link(project.root() / "a.fake", elsewhere.root() / "a.fake");
        bool writing = false;
        fake.on["analyze"] = [&](ArtifactHandler& handler) {
            // It reads on its own, so only the watch or the stamp can tell what it read.
            fake.addElement(handler, handler.getArtifact(),
                            fl::i18n::to_ustring(project.read("a.fake")));
            if (writing)
                (linkedOutside ? elsewhere : project).write("a.fake", "written meanwhile");
        };
        // Where no watch can tell, only a stamp that has settled vouches for what was read.
        const auto settle = [&] { project.settle("a.fake"); };
        settle();
        project.update();
        const Uuid task = project.service()->addTaskEvidence(Task{"a", {"a.fake"}}.builder());
        ASSERT_EQ(verdictOf(project, {task}), "up to date");

        writing = true;
        project.write("a.fake", "second");
        project.service()->touchArtifact(u"a.fake");
        project.update();
        ASSERT_EQ(project.service()->getNumPendingTransactions(TransactionType::Analysis), 1u);
        ASSERT_TRUE(project.artifact("a.fake", "first"));

        EXPECT_EQ(verdictOf(project, {task}), "update first: a.fake +0");
        // Once the file is no longer written, and its stamp can tell so, it is analysed.
        writing = false;
        settle();
        project.update();
        EXPECT_EQ(verdictOf(project, {task}), "stale");
    }
}

TEST(Verdict, WorkThatStaysPendingByDesignBlocksNothing) {
    Desk desk;
    desk.project.service()->recordTransaction(TransactionType::SearchPathUpdate, randomUuid());
    desk.project.write("a.reqs", "{ broken");
    settledUpdate(desk.project);
    ASSERT_EQ(desk.project.service()->getNumPendingTransactions(TransactionType::Analysis), 1u);

    // The analysis of a file in error stays pending, and would read the same content again.
    EXPECT_EQ(desk.verdict({desk.units}), "up to date");
    EXPECT_EQ(desk.verdict({desk.reqs}), "stale");

    desk.project.write("a.reqs", "{ broken again");
    EXPECT_EQ(desk.verdict({desk.units}), "update first: a.reqs +0");
}

TEST(Verdict, AFileInErrorWhoseAnalysisWasPutBackIsNoLongerJudgedAsItStands) {
    // Without observers no change record tells of the writes: each update is asked for.
    const ScopedFlag untracked(ArtifactService::GblStartupCfg_TrackFiles, false);
    FakeHandlerService fake;
    TestProject project;
    // Nothing but a stamp that has settled vouches for what a handler read on its own.
    const auto save = [&](std::string_view content) {
        project.write("a.fake", content);
        project.settle("a.fake");
        project.service()->touchArtifact(u"a.fake");
        project.update();
    };
    project.write("a.fake", "first");
    bool fails = false;
    bool writing = false;
    fake.on["analyze"] = [&](ArtifactHandler& handler) {
        if (fails)
            throw std::runtime_error("broken");
        fake.addElement(handler, handler.getArtifact(),
                        fl::i18n::to_ustring(project.read("a.fake")));
        if (writing)
            project.write("a.fake", "written meanwhile");
    };
    project.update();
    const Uuid task = project.service()->addTaskEvidence(
        Task{"a", {}, {}, {}, {gdb::QueryConfiguration(gdb::queries::allUnits)}}.builder());
    fails = true;
    save("broken");
    ASSERT_EQ(verdictOf(project, {task}), "up to date");

    // Mended, and read while it is written again: its old elements are no longer what the disk
    // holds, though it is still in error.
    fails = false;
    writing = true;
    save("mended");
    ASSERT_EQ(project.artifact("a.fake").getLastAnalysisStatus(), AnalysisStatusType::ERROR);
    EXPECT_EQ(verdictOf(project, {task}), "update first: a.fake +0");
}

TEST(Verdict, AFileInErrorThatWasEditedSinceIsJudgedOnlyOnceItsAnalysisHasRun) {
    // An update of other files takes in the edit's record, but not the analysis that it asks for.
    FakeHandlerService fake;
    TestProject project;
    project.write("a.fake", "first");
    project.write("b.fake", "b");
    bool fails = false;
    fake.on["analyze"] = [&](ArtifactHandler& handler) {
        if (fails && handler.getArtifact().getAddress() == u"a.fake")
            throw std::runtime_error("broken");
        fake.addElement(handler, handler.getArtifact(),
                        fl::i18n::to_ustring(
                            project.read(fl::i18n::to_string(handler.getArtifact().getAddress()))));
    };
    settledUpdate(project);
    const Uuid task = project.service()->addTaskEvidence(
        Task{"a", {}, {}, {}, {gdb::QueryConfiguration(gdb::queries::allUnits)}}.builder());
    fails = true;
    project.write("a.fake", "broken");
    settledUpdate(project);
    ASSERT_EQ(project.artifact("a.fake").getLastAnalysisStatus(), AnalysisStatusType::ERROR);
    ASSERT_EQ(verdictOf(project, {task}), "up to date");

    fails = false;
    project.write("a.fake", "mended");
    project.settle();
    project.service()->updateArtifacts({project.artifact("b.fake").getUuid()});
    ASSERT_EQ(project.artifact("a.fake").getLastAnalysisStatus(), AnalysisStatusType::ERROR);
    EXPECT_EQ(verdictOf(project, {task}), "update first: a.fake +0");
    settledUpdate(project);
    EXPECT_EQ(verdictOf(project, {task}), "up to date");
}

TEST(Verdict, WaitsAfterReopeningUntilAnUpdateHasLookedAtEveryFile) {
    Desk desk;
    desk.project.close();
    desk.project.write("lib/b.txt", "edited meanwhile");

    EXPECT_EQ(desk.verdict({desk.reqs}), "update first: a.reqs +0");
    EXPECT_EQ(desk.verdict({desk.other}), "update first: lib/b.txt +0");
    settledUpdate(desk.project);
    EXPECT_EQ(desk.verdict({desk.reqs, desk.other}), "up to date, stale");
}

TEST(Verdict, IsRefusedWhileAnUpdateRuns) {
    Desk desk;
    std::string duringUpdate;
    const boost::signals2::scoped_connection asking =
        desk.project.service()->onAnyUserNotification([&](const UserMessage& message) {
            if (message.getId() && message.getId()->key == "NotifyAnalysisStarted")
                duringUpdate = desk.verdict({desk.reqs});
        });
    desk.project.write("a.reqs", R"({"elements": [{"id": "R2"}]})");
    settledUpdate(desk.project);

    const auto root = fl::filesystem::to_text(desk.project.service()->getProjectRoot());
    EXPECT_EQ(duringUpdate, "update first: " + fl::i18n::to_string(root) + " +0");
    EXPECT_EQ(desk.verdict({desk.reqs}), "stale");
}

TEST(Verdict, OfAQueryIsRefusedOnceTheProcessHasMovedToAnotherFolderThatALookupReads) {
    // A lookup of a symbol reads the working directory while it is not on the path.
    const TempFolder work, other;
    other.write("brake.model", "{}");
    const auto before = fs::current_path();
    fs::current_path(work.root());
    {
        Desk desk;
        desk.project.write("top.model", R"({"elements": [{"id": "b", "model": "brake"}]})");
        settledUpdate(desk.project);
        const auto root = fl::filesystem::to_text(desk.project.service()->getProjectRoot());

        fs::current_path(other.root());
        EXPECT_EQ(desk.verdict({desk.units}) + "; " + desk.verdict({desk.reqs}),
                  "update first: " + fl::i18n::to_string(root) + " +0; up to date");
        settledUpdate(desk.project);
        EXPECT_EQ(desk.verdict({desk.units, desk.reqs}), "up to date, up to date");
    }
    fs::current_path(before);
}

} // namespace

} // namespace alm::test
