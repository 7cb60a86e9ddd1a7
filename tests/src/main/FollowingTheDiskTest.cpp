/*
 * Changes files on disk in many ways and checks that the next update brings the graph in line with
 * them. Tests write, rename or remove files, update the project, and then look up artifacts or
 * compare the whole graph with that of a fresh scan. The parameterised fixture runs its tests once
 * with a file database and once with one in memory, while the tests that go on in a child process
 * use memory only. The helper for hard links returns its findings as text, so that parent and
 * child can both use it.
 */
#include "common/GraphText.h"
#include "common/InChild.h"
#include "common/Unprivileged.h"
#include "common/Watches.h"
#include "foundation/Digest.h"
#include "foundation/File.h"
#include "foundation/MainLoop.h"
#include "foundation/Text.h"
#include "project/FreshScan.h"
#include "project/RandomEditor.h"
#include "project/Task.h"
#include "services/OperationStatus.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

namespace alm::test {

namespace {

namespace fs = std::filesystem;
using fl::i18n::to_string;
using testing::HasSubstr;
using Database = TestProject::Database;

// The id goes into the JSON unescaped, so it must hold no quote or backslash. Ids of equal length
// give files of equal size, which some tests build on.
std::string requirement(const std::string& id) {
    return R"({"elements": [{"id": ")" + id + R"("}]})";
}

std::map<std::string, Uuid> uuidsByAddress(const gdb::Graph& graph) {
    std::map<std::string, Uuid> uuids;
    for (const auto& artifact : graph.getModel().query<Artifact>()) {
        uuids[to_string(artifact.getFile().getAddress() + u'#' + artifact.getAddress())] =
            artifact.getUuid();
    }
    return uuids;
}

/// Runs an update that is cancelled at its nth sign of progress. False when it had fewer.
bool updateAndCancel(TestProject& project, std::size_t n) {
    const auto status = OperationStatus::create(0);
    // The countdown starts at zero: with n = 2 two reports pass and the third cancels. After that
    // n wraps round to the largest value, so the later reports do not cancel again. The callback
    // holds n by reference and must not be called after this function returns.
    status->onProgress([&](OperationStatus& operation) {
        if (n-- == 0)
            operation.cancel();
    });
    const auto service = project.service();
    utils::MainLoop::processEvents();
    service->updateArtifacts(status);
    return status->getCanceled();
}

/// "reqs/h.reqs", a task's input, has a second name in the project and a third outside it. A write
/// through the second, which then goes in one of many ways before the update, is one to the first.
/// Returns what went wrong, if anything.
std::string followWritesThroughANameThatThenGoes(TestProject& project) {
    const TempFolder outside;
    const auto path = [&](const std::string& address) {
        return fl::filesystem::to_path(project.path(address));
    };
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"its folder renamed", [&] { project.move("lib/src", "lib/moved"); }},
        {"its folder removed", [&] { project.remove("lib/src"); }},
        {"the name removed", [&] { project.remove("lib/src/z/a.reqs"); }},
        {"the name moved away",
         [&] { fs::rename(path("lib/src/z/a.reqs"), outside.root() / "a"); }},
        {"the name replaced",
         [&] {
             // Writing to a.reqs itself would go through the link into the shared file. A new file
             // moved over the name leaves reqs/h.reqs with the written content and a.reqs with
             // "X".
             project.write("lib/src/z/.a.reqs", requirement("X"));
             project.move("lib/src/z/.a.reqs", "lib/src/z/a.reqs");
         }},
    };
    std::string faults;
    for (const auto& [change, apply] : changes) {
        // Both ids are equally long, 20 characters each for "its folder renamed", so the size of
        // the file gives no hint of the write. The text of the change keeps one round's ids apart
        // from the next one's.
        const std::string before = std::string("R ") + change;
        const std::string written = std::string("W ") + change;
        // create_hard_link throws if the new name exists, so the names of the round before must go
        // first.
        project.remove("lib");
        outside.remove("a");
        outside.remove("h.reqs");
        project.write("reqs/h.reqs", requirement(before));
        fs::create_directories(path("lib/src/z"));
        fs::create_hard_link(path("reqs/h.reqs"), path("lib/src/z/a.reqs"));
        fs::create_hard_link(path("reqs/h.reqs"), outside.root() / "h.reqs");
        project.update();
        const Uuid task =
            project.service()->addTaskEvidence(Task{change, {"reqs/h.reqs"}}.builder());

        // This relies on a write in place, which changes the one file behind all three names.
        // Nothing happens under the name reqs/h.reqs itself.
        project.write("lib/src/z/a.reqs", requirement(written));
        apply();
        // Where no watch can tell of a write, only a settled stamp vouches for the content.
        project.settle("reqs/h.reqs");
        project.update();

        if (!project.artifact("reqs/h.reqs", written) || project.artifact("reqs/h.reqs", before))
            faults += std::string("\nelements of the old content, ") + change;
        if (!project.service()->updateStaleness({task}, {StalenessType::All}).at(0).Stale)
            faults += std::string("\nthe task up to date, ") + change;
        using namespace foundation::crypto;
        if (project.artifact("reqs/h.reqs").getChecksum() !=
            foundation::crypto::utils::hexEncode(Sha512().update(requirement(written)).finish()))
            faults += std::string("\nthe old checksum, ") + change;
        if (project.service()->getNumPendingTransactions() != 0)
            faults += std::string("\nwork pending, ") + change;
    }
    // Faults are gathered instead of asserted, because a failed assertion in a forked child would
    // not reach the parent's result. Empty means that every change was followed.
    return faults;
}

class FollowingTheDisk : public testing::TestWithParam<Database> {
protected:
    TestProject project{"{}", GetParam()};
};

INSTANTIATE_TEST_SUITE_P(, FollowingTheDisk, testing::Values(Database::File, Database::Memory),
                         [](const auto& info) {
                             return info.param == Database::File ? "File" : "Memory";
                         });

TEST_P(FollowingTheDisk, RandomEditsEndInTheGraphOfAFreshScan) {
    for (unsigned seed = 0; seed < 4; ++seed) {
        TestProject edited("{}", GetParam());
        RandomEditor editor(edited, seed);
        std::mt19937 random(seed);
        std::string history = "seed " + std::to_string(seed);
        edited.update();

        for (int round = 0; round < 40; ++round) {
            auto before = uuidsByAddress(edited.graph());
            if (random() % 8 == 0) {
                history += "\nclose";
                edited.close();
                // A graph in memory does not outlive the closing, so no uuid from before can be
                // expected again.
                if (GetParam() == Database::Memory)
                    before.clear();
            }
            for (auto edits = 1 + random() % 3; edits > 0; --edits)
                history += '\n' + editor.edit();
            edited.update();
            SCOPED_TRACE(history += "\nupdate");

            // try_emplace gives the earlier uuid if the address was known and inserts the new one
            // if not. A new address is thus compared with itself and passes, while a known one
            // must have kept its uuid.
            for (const auto& [address, uuid] : uuidsByAddress(edited.graph()))
                ASSERT_EQ(before.try_emplace(address, uuid).first->second, uuid) << address;
            const auto broken = editor.brokenFiles();
            for (const auto& address : broken) {
                ASSERT_EQ(edited.artifact(address).getLastAnalysisStatus(),
                          AnalysisStatusType::ERROR);
            }
            ASSERT_EQ(edited.service()->getNumPendingTransactions(), broken.size());
            // The graph is compared with a fresh scan only while no file is broken. Otherwise the
            // files are mended about half the time, and else stay broken into the next round.
            if (broken.empty())
                ASSERT_TRUE(equalsFreshScan(edited));
            else if (random() % 2 == 0)
                editor.mendAll();
        }
    }
}

// Closing forgets the pending work, as the end of the process would.
TEST_P(FollowingTheDisk, WorkThatIsCancelledOrForgottenIsMadeUpFor) {
    RandomEditor editor(project, 101);
    std::mt19937 random(101);
    for (int round = 0; round < 60; ++round) {
        for (int interrupted = 0; interrupted < 2; ++interrupted) {
            editor.edit();
            editor.edit();
            updateAndCancel(project, random() % 30);
            if (random() % 3 == 0)
                project.close();
        }
        editor.mendAll();
        project.update();
        ASSERT_TRUE(equalsFreshScan(project)) << "round " << round;
    }
}

TEST_P(FollowingTheDisk, AFirstUpdateMayBeCancelledAtAnyPoint) {
    const RandomEditor editor(project, 2);
    project.update();
    const auto uncancelled = graphText(project.graph());

    // The cancel point moves up by one per pass, 0, 1, 2 and so on, until an update ends before
    // reaching it. The loop thus needs no fixed number of reports.
    for (std::size_t point = 0;; ++point) {
        // Clearing the graph and reconciling makes each pass a first update again; without this
        // the later passes would have little left to cancel.
        project.service()->reset();
        project.service()->reconcile(false);
        const bool cancelled = updateAndCancel(project, point);
        project.update();
        ASSERT_EQ(graphText(project.graph()), uncancelled) << "cancelled at " << point;
        if (!cancelled)
            break;
    }
}

TEST_P(FollowingTheDisk, NoWayOfWritingIsMissed) {
    const auto file = project.root() / "a.reqs";
    project.write("a.reqs", requirement("R1"));
    project.update();
    const Uuid uuid = project.artifact("a.reqs").getUuid();

    project.write("a.reqs.tmp", requirement("R2"));
    project.move("a.reqs.tmp", "a.reqs");
    project.update();
    EXPECT_TRUE(project.artifact("a.reqs", "R2")) << "saved by rename";

    // R3 is as long as R2 and the modification time is put back, so neither size nor time tells of
    // this write.
    const auto modified = fs::last_write_time(file);
    project.write("a.reqs", requirement("R3"));
    fs::last_write_time(file, modified);
    project.update();
    EXPECT_TRUE(project.artifact("a.reqs", "R3")) << "same size and time";
    EXPECT_EQ(project.artifact("a.reqs").getUuid(), uuid);

    project.write("x/y/z/b.reqs", requirement("R4"));
    project.update();
    EXPECT_TRUE(project.artifact("x/y/z/b.reqs", "R4")) << "in a new tree";
    EXPECT_TRUE(equalsFreshScan(project));
}

// A forked child cannot share its parent's watches, so it scans every folder, though not in every
// call of its host. It would be refused its parent's database.
TEST(FollowingTheDiskWithoutWatches, AnUpdateSeesAtOnceWhatChangedInAFolderWithoutAWatch) {
    TestProject project{"{}", Database::Memory};
    project.write("a.reqs", requirement("R1"));
    project.update();

    // The child starts with the project as the parent left it. Its first update comes before the
    // writes, so the second has to find both changes although the child has already updated once.
    // It leaves through ::_exit, which runs no destructors, so it does not tear down the parent's
    // project.
    const int status = inChild([&] {
        project.update();
        project.write("a.reqs", requirement("R2"));
        project.write("x/b.reqs", requirement("R3"));
        project.update();
        ::_exit(project.artifact("a.reqs", "R2") && project.artifact("x/b.reqs", "R3") ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
}

TEST_P(FollowingTheDisk, AWriteThroughANameThatGoesBeforeTheUpdateReachesTheFilesOtherNames) {
    EXPECT_EQ(followWritesThroughANameThatThenGoes(project), "");
}

TEST(FollowingTheDiskWithoutWatches, AWriteThroughANameThatGoesBeforeTheUpdateReachesTheOthers) {
    TestProject project{"{}", Database::Memory};
    project.update();
    const int status = inChild([&] {
        const auto faults = followWritesThroughANameThatThenGoes(project);
        std::cerr << faults;
        ::_exit(faults.empty() ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
}

TEST_P(FollowingTheDisk, AFileThatCameAndWentBeforeTheUpdateLeavesNoRecordUnlessTheGraphHasIt) {
    if (!canWatch())
        GTEST_SKIP() << withoutWatches;
    project.write("kept.reqs", requirement("R1"));
    project.write("removed.reqs", requirement("R1"));
    project.update();

    project.write("brief.reqs", requirement("R2"));
    utils::MainLoop::processEvents();
    project.remove("brief.reqs");
    project.remove("removed.reqs");
    utils::MainLoop::processEvents();
    // Neither file exists any more. The graph has removed.reqs and must still learn of its
    // removal, but it has never held brief.reqs, so nothing is left to do for that one.
    EXPECT_THAT(project.service()->trackerPollRecords(), testing::ElementsAre(u"removed.reqs"));

    project.update();
    EXPECT_FALSE(project.artifact("removed.reqs"));
    EXPECT_TRUE(equalsFreshScan(project));
}

TEST_P(FollowingTheDisk, MoreChangesThanTheKernelQueuesAreNotMissed) {
    // If the limit cannot be read it stays 0, and a single event follows instead of an overflow.
    // With a limit of 16384 the loop below makes 16385 changes of time, one more than the queue
    // holds, and handles no events in between.
    int limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    if (limit > 200'000)
        GTEST_SKIP() << "The kernel's queue is too long to fill.";
    for (const auto* address : {"changed.reqs", "gone.reqs", "folder/gone.reqs", "0", "1"})
        project.write(address, requirement("R1"));
    project.update();

    // Two files in turn, since the kernel merges equal events that follow each other.
    for (int event = 0; event <= limit; ++event)
        fs::last_write_time(project.root() / (event % 2 ? "0" : "1"), {});
    project.write("changed.reqs", requirement("R2"));
    project.write("new/added.reqs", requirement("R1"));
    project.remove("gone.reqs");
    project.remove("folder");
    project.update();

    EXPECT_FALSE(project.artifact("folder/gone.reqs"));
    EXPECT_TRUE(equalsFreshScan(project));
}

TEST_P(FollowingTheDisk, ABadFileIsThatFilesErrorOnly) {
    project.update();
    project.write("good.reqs", requirement("R1"));
    project.write("malformed.reqs", "{\n  \"elements\": [}");
    project.write("locked.reqs", requirement("R1"));
    {
        const Unreadable locked(project.root() / "locked.reqs");
        project.update();
    }

    EXPECT_TRUE(project.artifact("good.reqs", "R1"));
    for (const auto& [address, reason] :
         {std::pair{"malformed.reqs", "line 2"}, {"locked.reqs", "Permission denied"}}) {
        const Artifact file = project.artifact(address);
        EXPECT_EQ(file.getLastAnalysisStatus(), AnalysisStatusType::ERROR);
        EXPECT_THAT(to_string(file.getLastAnalysisInfo()),
                    testing::AllOf(HasSubstr(address), HasSubstr(reason)));
    }

    // Nothing has written to locked.reqs since the failure, so the update must come back to it by
    // itself.
    project.update();
    EXPECT_TRUE(project.artifact("locked.reqs", "R1"));
}

TEST_P(FollowingTheDisk, WhatIsNoOrdinaryFileIsPassedOver) {
    project.write("pipe.reqs", requirement("R1"));
    project.update();

    project.remove("pipe.reqs");
    // Opening a pipe for reading normally blocks until someone opens it for writing, so an update
    // that tried it could hang.
    ASSERT_EQ(mkfifo((project.root() / "pipe.reqs").c_str(), 0600), 0);
    // "loop.reqs" points to itself and cannot be resolved. "up" points to its own folder, so
    // following it would find good.tests again as up/good.tests, up/up/good.tests and so on.
    fs::create_symlink("loop.reqs", project.root() / "loop.reqs");
    fs::create_directory_symlink(".", project.root() / "up");
    project.write("\xFF.reqs", requirement("R1"));
    project.write("good.tests", R"({"elements": [{"id": "T1",
        "traces": [{"file": "pipe.reqs"}, {"file": "loop.reqs"}, {"file": "up/good.tests"}]}]})");

    for (const auto* pass : {"observed", "listed"}) {
        project.update();
        EXPECT_TRUE(project.artifact("good.tests", "T1")) << pass;
        // good.tests and the project file make two, so the pipe, the links and the name that is
        // not UTF-8 have no artifact.
        EXPECT_EQ(project.graph().getAllFileArtifacts().size(), 2U) << pass;
        EXPECT_EQ(project.service()->getNumPendingTransactions(), 0U) << pass;
        project.close();
    }
}

} // namespace

} // namespace alm::test
