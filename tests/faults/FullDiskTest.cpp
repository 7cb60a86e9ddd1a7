#include "WatchedDisk.h"
#include "common/GraphText.h"
#include "project/Task.h"
#include "project/TestProject.h"

#include <gmock/gmock.h>

namespace alm::test {

namespace {

using testing::AnyOf;
using testing::Each;
using testing::IsEmpty;
using testing::Not;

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
        persist([&] { project.update(); });
        EXPECT_FALSE(isStale()) << "the baseline is not what the task read";

        // Closing moves the log into the file. If that fails nothing is lost, and nobody is told.
        project.close();
        failed_ = false;

        project.write("a.reqs", R"({"elements": [{"id": "R3", "formerIds": ["R1"]}]})");
        project.move("b.model", "moved/b.model");
        project.remove("gone.txt");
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

} // namespace

} // namespace alm::test
