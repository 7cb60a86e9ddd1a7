#include "WatchedDisk.h"
#include "common/GraphText.h"
#include "common/LogCapture.h"
#include "common/ThrowsId.h"
#include "foundation/File.h"
#include "foundation/MainLoop.h"
#include "foundation/Text.h"
#include "graph/NamedQueries.h"
#include "project/FakeHandlerService.h"
#include "project/Task.h"
#include "project/TestProject.h"
#include "services/OperationStatus.h"
#include "support/Messages.h"

#include <gmock/gmock.h>

#include <set>
#include <thread>

namespace alm::test {

namespace {

namespace fs = std::filesystem;
using testing::AnyOf;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Not;
using testing::Throws;

/// A day's work on a small project, during which the disk is full at one attempt to write.
class Workday {
public:
    /// Unless it `staysFull`, the very next attempt succeeds, and the rest of the call runs on.
    Workday(int failingAttempt, bool staysFull) {
        disk_.allow = [=, this] {
            const bool fails = ++attempts_ == failingAttempt || (staysFull && failed_);
            failed_ |= fails;
            return !fails;
        };
    }

    void work() {
        project.write("a.reqs", R"({"elements": [{"id": "R1"}]})");
        project.write("a.model", R"({"traces": [{"file": "a.reqs", "element": "R1"}]})");
        project.write("b.model", R"({"elements": [{"id": "sub", "model": "a"}]})");
        project.write("gone.txt", "gone");
        persist([&] { project.update(); });

        project.write("a.reqs", R"({"elements": [{"id": "R1"}, {"id": "R2"}]})");
        project.write("out/a.c", "a.c");
        const auto builder = Task{"a", {"a.reqs"}, {"out/a.c"}}.builder();
        persist([&] { task_ = project.service()->addTaskEvidence(builder); });
        project.settle();
        persist([&] { project.update(); });
        EXPECT_FALSE(isStale()) << "the baseline is not what the task read";

        // Closing moves the log into the file. If that fails nothing is lost, and nobody is told.
        project.close();
        failed_ = false;

        project.write("a.reqs", R"({"elements": [{"id": "R3", "formerIds": ["R1"]}]})");
        project.move("b.model", "moved/b.model");
        project.remove("gone.txt");
        project.settle();
        persist([&] { project.update(); });
        EXPECT_TRUE(isStale()) << "an edit was lost";

        project.write("alm-project.json", R"({
            "name": "Test", "searchPath": ["moved"], "derivedFolders": ["moved"],
            "classifiers": {"unit": ["Role", "Unit"]},
            "labels": {"moved/b.model": {"Role": "Unit"}}})");
        persist([&] { project.update(); });
        disk_.allow = [] { return true; };
    }

    int attempts() const { return attempts_; }

private:
    bool isStale() {
        bool stale = false;
        persist([&] {
            stale = project.service()->updateStaleness({task_}, {StalenessType::All}).at(0).Stale;
        });
        return stale;
    }

    /// Makes a call. If the disk fails it, the user must be told, makes room, and calls again.
    void persist(const std::function<void()>& call) {
        project.messages.clear();
        std::vector<std::string> errors;
        try {
            call();
        } catch (const foundation::core::except::IMsgIDException& error) {
            errors.push_back(error.GetBaseMsgIDObj().key);
        }
        for (const UserMessage& message : project.messages) {
            if (message.getType() == UserMessage::Type::Error)
                errors.push_back(message.getId() ? message.getId()->key : "no id");
        }

        if (!std::exchange(failed_, false)) {
            EXPECT_THAT(errors, IsEmpty());
            return;
        }
        EXPECT_THAT(errors, Not(IsEmpty())) << "the failure went unreported";
        EXPECT_THAT(errors, Each(AnyOf("CannotOpen", "CannotWrite", "BaselineNotAnalyzed")));
        call();
    }

    WatchedDisk disk_;
    int attempts_ = 0;
    bool failed_ = false;
    Uuid task_{};

public:
    TestProject project{R"({
        "name": "Test", "derivedFolders": ["out"],
        "classifiers": {"unit": ["Role", "Unit"]}, "labels": {"a.model": {"Role": "Unit"}}})"};
};

class FullDisk : public testing::TestWithParam<bool> {};

TEST_P(FullDisk, WhicheverWriteFailsTheUserIsToldAndTheSameServiceFinishesTheWork) {
    int attempts = 0;
    std::string expected;
    {
        Workday undisturbed(0, false);
        undisturbed.work();
        attempts = undisturbed.attempts();
        expected = graphText(undisturbed.project.graph());
    }
    ASSERT_GT(attempts, 20);

    for (int attempt = 1; attempt <= attempts && !HasFailure(); ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        Workday day(attempt, GetParam());
        day.work();

        EXPECT_EQ(graphText(day.project.graph()), expected);
        const std::string inMemory = graphText(day.project.graph(), Uuids::Shown);
        day.project.close();
        EXPECT_EQ(graphText(day.project.graph(), Uuids::Shown), inMemory);
    }
}

INSTANTIATE_TEST_SUITE_P(Disk, FullDisk, testing::Bool(),
                         [](const auto& info) { return info.param ? "StaysFull" : "FailsOnce"; });

/// A project whose next update stores work in each of its phases: new and edited files, a folder
/// that leaves the search path and one that comes, references by address and by symbol, and a new
/// unit.
class UpdateOfEveryPhase {
public:
    UpdateOfEveryPhase() {
        project.write("a.reqs", R"({"elements": [{"id": "R1"}]})");
        project.write("a.model", R"({"traces": [{"file": "a.reqs", "element": "R1"}]})");
        project.write("old/c.model", R"({"elements": [{"id": "x"}]})");
        project.write("new/c.model", R"({"elements": [{"id": "y"}]})");
        project.write("b.model", R"({"elements": [{"id": "sub", "model": "c"}]})");
        project.update();

        project.write("alm-project.json", R"({"name": "Test", "searchPath": [".", "new"],
            "classifiers": {"unit": ["Role", "Unit"]}, "labels": {"b.model": {"Role": "Unit"}}})");
        project.write("a.reqs", R"({"elements": [{"id": "R1"}, {"id": "R2"}]})");
        project.write("d.model", R"({"traces": [{"file": "a.reqs", "element": "R2"}],
            "elements": [{"id": "other", "model": "a"}]})");
    }

    /// The disk is full at that attempt to write only. Returns the number of attempts, and the
    /// keys of the messages that the update gave. `failedIn` names the step in which the write
    /// failed: the key of a job's status message, or the phase that logs it.
    int update(int failingAttempt, std::vector<std::string>& keys, std::string& failedIn) {
        int attempts = 0;
        std::string step;
        disk_.allow = [&] {
            if (++attempts != failingAttempt)
                return true;
            failedIn = step;
            return false;
        };
        const boost::signals2::scoped_connection listener =
            project.service()->onAnyUserNotification([&](const UserMessage& message) {
                const std::string key = message.getId() ? message.getId()->key : "no id";
                if (message.getType() == UserMessage::Type::Status)
                    step = key;
                else
                    keys.push_back(key);
            });
        LogCapture log("TransactionRun");
        EXPECT_NO_THROW(project.update());
        disk_.allow = [] { return true; };
        for (const auto& line : log.lines())
            failedIn = line.substr(0, line.find(" could not be stored"));
        return attempts;
    }

private:
    WatchedDisk disk_;

public:
    TestProject project{R"({"name": "Test", "searchPath": [".", "old"],
                            "classifiers": {"unit": ["Role", "Unit"]}})"};
};

// A full disk is told, not thrown, whichever phase meets it, so that the update does the rest of
// its work; what the failed commit held is done by the next one.
TEST(FullDiskUpdate, EachPhaseTellsOfAFailedCommitAndTheLaterPhasesStillRun) {
    std::string expected;
    int attempts = 0;
    {
        UpdateOfEveryPhase undisturbed;
        std::vector<std::string> keys;
        std::string failedIn;
        attempts = undisturbed.update(0, keys, failedIn);
        EXPECT_THAT(keys, IsEmpty());
        expected = graphText(undisturbed.project.graph());
    }
    std::set<std::string> steps;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        UpdateOfEveryPhase day;
        std::vector<std::string> keys;
        std::string failedIn;
        day.update(attempt, keys, failedIn);
        SCOPED_TRACE("attempt " + std::to_string(attempt) + ", in " + failedIn);
        steps.insert(failedIn);

        EXPECT_THAT(keys, ElementsAre("CannotWrite"));
        EXPECT_THAT([&] { day.project.service()->updateStaleness({}, {StalenessType::All}); },
                    Throws<Exception<artifact_service::UpdateNotStored>>());
        day.project.update();
        EXPECT_EQ(graphText(day.project.graph()), expected);
    }
    EXPECT_THAT(
        steps,
        IsSupersetOf({"NotifyProcessingTrackedFileChanges", "ERROR The work of SEARCH_PATH_UPDATE",
                      "NotifyAnalysisStarted", "ERROR The work of FILE_RESOLUTION",
                      "NotifyElementResolutionStarted", "ERROR The work of SHARED_DATA_UPDATE"}));
}

// The storages follow an edit of the project file at once, and when that cannot be stored, the next
// update tries again, and tells of it as of any other write.
TEST(FullDiskUpdate, StoragesThatCannotBeStoredAreToldAndTriedAgainByTheNextUpdate) {
    WatchedDisk disk;
    TestProject project;
    project.write("out/a.c", "");
    project.update();

    project.write("alm-project.json", R"({"derivedFolders": ["out"]})");
    disk.allow = [] { return false; };
    EXPECT_THROW(utils::MainLoop::processEvents(), Exception<database::CannotWrite>);
    project.messages.clear();
    EXPECT_NO_THROW(project.service()->updateArtifacts());
    EXPECT_THAT(project.messageKeys(), Contains("CannotWrite"));
    EXPECT_FALSE(project.artifact("out/a.c").getIsDerived());

    disk.allow = [] { return true; };
    project.update();
    EXPECT_TRUE(project.artifact("out/a.c").getIsDerived());
}

/// A task on files or on a query, and a change that makes it stale. The update that takes the
/// change in finds the disk full at one attempt to write, and with `staysFull` for the rest of it.
class StaleningUpdate {
public:
    using Change = std::function<void(TestProject&)>;

    StaleningUpdate(const Change& change, const char16_t* query) {
        project.write("a.reqs", R"({"elements": [{"id": "R1"}]})");
        project.write("a.model", R"({"traces": [{"file": "a.reqs", "element": "R1"}]})");
        project.write("b.model", R"({"elements": [{"id": "sub", "model": "a"}]})");
        project.update();
        Task task{"files", {"a.reqs", "a.model"}};
        if (query) {
            gdb::QueryConfiguration configuration(query);
            configuration.setParameter(
                gdb::queries::startPointUuid,
                uuidToUString(project.artifact("a.model", "diagram").getUuid()));
            task = {"query", {}, {}, {}, {configuration}};
        }
        task_ = project.service()->addTaskEvidence(task.builder());
        change(project);
    }

    /// Returns the number of attempts to write.
    int update(int failingAttempt, bool staysFull) {
        int attempts = 0;
        bool failed = false;
        disk_.allow = [&] {
            const bool fails = ++attempts == failingAttempt || (staysFull && failed);
            failed |= fails;
            return !fails;
        };
        try {
            project.update();
        } catch (const Exception<database::CannotWrite>&) {
        }
        disk_.allow = [] { return true; };
        return attempts;
    }

    /// Cancelled at the first status message with that key; with "a.model", an update of the
    /// analysis of that file alone.
    void updatePartly(const std::string& key) {
        if (key == "a.model") {
            project.service()->updateArtifacts({project.artifact(key).getUuid()});
            return;
        }
        const auto status = createOperationForService(*project.service(), 0);
        const boost::signals2::scoped_connection listener =
            project.service()->onAnyUserNotification([&](const UserMessage& message) {
                if (message.getId() && message.getId()->key == key)
                    status->cancel();
            });
        project.service()->updateArtifacts(status);
    }

    /// Stale, up to date, or refused.
    std::optional<bool> verdict() {
        try {
            return project.service()->updateStaleness({task_}, {StalenessType::All}).at(0).Stale;
        } catch (const Exception<artifact_service::UpdateNotStored>&) {
            return std::nullopt;
        } catch (const Exception<artifact_service::UpdatePending>&) {
            return std::nullopt;
        }
    }

private:
    WatchedDisk disk_;
    Uuid task_{};

public:
    TestProject project{R"({"name": "Test", "classifiers": {"unit": ["Role", "Unit"]},
                            "labels": {"a.model": {"Role": "Unit"}}})"};
};

TEST(FullDiskVerdict, NoTaskIsUpToDateWhileWorkThatAFailedWriteLeftIsPending) {
    const auto settings = [](const char* unit) {
        return std::string(R"({"name": "Test", "classifiers": {"unit": ["Role", "Unit"]},
                               "labels": {"a.model": {"Role": "Unit"}, ")") +
               unit + R"(": {"Role": "Unit"}}})";
    };
    const struct {
        const char* name;
        StaleningUpdate::Change change;
        const char16_t* query = nullptr;
    } cases[] = {
        {"an edited input",
         [](TestProject& project) {
             project.write("a.reqs", R"({"elements": [{"id": "R1"}, {"id": "R2"}]})");
         }},
        {"a removed input", [](TestProject& project) { project.remove("a.reqs"); }},
        {"a malformed input", [](TestProject& project) { project.write("a.reqs", "{"); }},
        {"a new unit",
         [&](TestProject& project) { project.write("alm-project.json", settings("b.model")); },
         gdb::queries::allUnits},
        {"a new unit, after a new file",
         [&](TestProject& project) {
             project.write("c.model", R"({"elements": [{"id": "x"}]})");
             project.write("b.model", R"({"elements": [{"id": "sub", "model": "a"},
                                                       {"id": "other", "model": "c"}]})");
             project.write("alm-project.json", settings("c.model"));
         },
         gdb::queries::allUnits},
        {"a new requirement of a unit",
         [](TestProject& project) {
             project.write("a.reqs", R"({"elements": [{"id": "R1"}, {"id": "R2"}]})");
             project.write("a.model", R"({"traces": [{"file": "a.reqs", "element": "R1"},
                                                     {"file": "a.reqs", "element": "R2"}]})");
         },
         gdb::queries::unitRequirements},
    };
    // Such an update stores some of the work, and leaves the rest pending.
    const std::string partialUpdates[] = {"", "NotifyFileResolution", "a.model"};
    for (const auto& [name, change, query] : cases) {
        const int attempts = StaleningUpdate(change, query).update(0, false);
        ASSERT_GT(attempts, 0) << name;
        for (int attempt = 1; attempt <= attempts; ++attempt) {
            for (const bool staysFull : {false, true}) {
                for (const std::string& partialUpdate : partialUpdates) {
                    SCOPED_TRACE(std::string(name) + ", attempt " + std::to_string(attempt) +
                                 (staysFull ? ", stays full" : "") + ", then " + partialUpdate);
                    StaleningUpdate day(change, query);
                    day.update(attempt, staysFull);
                    EXPECT_NE(day.verdict(), false) << "a failed write was taken for the files";
                    if (!partialUpdate.empty()) {
                        day.updatePartly(partialUpdate);
                        EXPECT_NE(day.verdict(), false) << "the rest was taken for the files";
                    }
                    day.project.settle();
                    day.project.update();
                    EXPECT_EQ(day.verdict(), true) << "once the work is stored, it is judged";
                }
            }
        }
    }
}

TEST(FullDiskVerdict, ATaskIsJudgedOnlyOnceTheWorkThatAFailedWriteLeftIsNoLongerPending) {
    WatchedDisk disk;
    FakeHandlerService fake;
    TempFolder elsewhere;
    TestProject project;
    project.write("a.fake", "first");
    fs::create_hard_link(project.root() / "a.fake", elsewhere.root() / "a.fake");
    bool writing = false;
    fake.on["analyze"] = [&](ArtifactHandler& handler) {
        // It reads on its own, and nothing can tell of a write through the other name but the
        // file's stamp.
        fake.addElement(handler, handler.getArtifact(),
                        fl::i18n::to_ustring(project.read("a.fake")));
        if (writing)
            elsewhere.write("a.fake", "written meanwhile");
    };
    const auto settle = [&] { project.settle("a.fake"); };
    settle();
    project.update();
    const Uuid task = project.service()->addTaskEvidence(Task{"a", {"a.fake"}}.builder());
    const auto verdict = [&] {
        return project.service()->updateStaleness({task}, {StalenessType::All}).at(0).Stale;
    };
    const auto notStored = ThrowsId<artifact_service::UpdateNotStored>(
        fl::filesystem::to_text(project.service()->getProjectRoot()));

    project.write("a.fake", "second");
    settle();
    disk.allow = [] { return false; };
    try {
        project.update();
    } catch (const Exception<database::CannotWrite>&) {
    }
    disk.allow = [] { return true; };
    ASSERT_THAT(project.messageKeys(), testing::Contains("CannotWrite"));
    EXPECT_THAT(verdict, notStored);

    // The next save is read while it is written again, so its analysis is put back, though the
    // update runs through.
    writing = true;
    project.write("a.fake", "third");
    project.update();
    ASSERT_EQ(project.service()->getNumPendingTransactions(TransactionType::Analysis), 1u);
    EXPECT_THAT(verdict, notStored);

    writing = false;
    settle();
    project.update();
    EXPECT_TRUE(verdict());
}

} // namespace

} // namespace alm::test
