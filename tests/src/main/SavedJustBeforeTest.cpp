/*
 * Saves files in ways the write watch misses or that are still going on, updates or takes a
 * baseline straight after, and compares the outcome with one line of text. The parameterised
 * fixture takes in the first contents, clears the messages and hands the test's action a wrapper
 * that saves and updates in the way under test. The text is put together from the graph, the disk,
 * the pending work and the messages, so a single comparison covers them all. The tests at the end
 * do without the fixture and cover a cancelled update and a save made in two writes.
 */
#include "common/InChild.h"
#include "common/ScopedFlag.h"
#include "common/Watches.h"
#include "foundation/Digest.h"
#include "foundation/Exception.h"
#include "foundation/File.h"
#include "foundation/Text.h"
#include "project/FakeHandlerService.h"
#include "project/Task.h"
#include "project/TestProject.h"
#include "services/OperationStatus.h"
#include "services/StorageHandler.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace alm::test {

namespace {

namespace fs = std::filesystem;
using fl::i18n::to_string;
using Status = AnalysisStatusType;

// Gives, for "R2", the document {"elements": [{"id": "R2"}]}. The id goes in unescaped, so it must
// hold no quote or backslash.
std::string requirement(const std::string& id) {
    return R"({"elements": [{"id": ")" + id + R"("}]})";
}

// Works out the hex SHA-512 here in the test, so that the stored checksum is compared with a value
// the service did not supply.
std::string checksumOf(std::string_view content) {
    using namespace foundation::crypto;
    return foundation::crypto::utils::hexEncode(Sha512().update(content).finish());
}

/// What the graph holds of a file, what is pending and what the user was told, in one line.
std::string describe(TestProject& project, const std::string& address) {
    const Artifact file = project.artifact(address);
    // Any status other than SUCCESS reads as "failed".
    std::string text = file.getLastAnalysisStatus() == Status::SUCCESS ? "SUCCESS" : "failed";
    for (const auto& element : file.getElements())
        text += ' ' + to_string(element.getAddress());
    // The file is read again at this moment, so "older" means that the disk now holds something
    // other than what the graph's checksum was taken of.
    text += file.getChecksum() == checksumOf(project.read(address)) ? ", its checksum, "
                                                                    : ", an older checksum, ";
    text +=
        std::to_string(project.service()->getNumPendingTransactions(TransactionType::Analysis)) +
        " pending, told:";
    // Each key brings its own leading space, so a run without messages ends in "told:" with
    // nothing after it.
    for (const auto& key : project.messageKeys())
        text += ' ' + key;
    return text;
}

/// The verdict on the task, or the key of the error that refuses it.
std::string judge(TestProject& project, const Uuid& task) {
    try {
        const auto statuses = project.service()->updateStaleness({task}, {StalenessType::All});
        return statuses.at(0).Stale ? "stale" : "up to date";
    } catch (const foundation::core::except::IMsgIDException& refusal) {
        // Handing back the key makes a refusal part of the compared text instead of an exception
        // that ends the test.
        return refusal.GetBaseMsgIDObj().key;
    }
}

/// Where the write watch cannot tell whether a file was written while it was read.
enum class Blindness {
    /// The file is written through a name outside the project.
    OtherName,
    /// "trackfiles" is off, so no observer runs.
    Untracked,
    /// No folder has a watch, as in a forked child.
    Unwatched,
};

/// A project whose files are written where the watch cannot see it, each then updated at once.
class BlindProject {
public:
    // Only references to the project and the folder are kept, so both must outlive this object.
    BlindProject(Blindness way, TestProject& project, const TempFolder& outside)
        : way_(way), project_(project), outside_(outside) {}

    TestProject& project() { return project_; }

    void save(const std::string& address, std::string_view content) {
        if (way_ != Blindness::OtherName)
            return project_.write(address, content);
        // The link gives the same file a second name, so what is written outside shows up in the
        // project. It is made on the first save only, since creating it again would throw, and the
        // file must already exist in the project.
        if (!fs::exists(outside_.root() / address))
            fs::create_hard_link(project_.root() / address, outside_.root() / address);
        outside_.write(address, content);
    }

    /// No event tells of the write, so the files are updated by their uuids.
    void update() {
        if (way_ == Blindness::Unwatched)
            return project_.update();
        // The uuids come from the graph, so a file is covered only if an earlier update has taken
        // it in.
        ArtifactService::UuidSet files;
        for (const auto& file : project_.graph().getAllFileArtifacts())
            files.insert(file.getUuid());
        project_.service()->updateArtifacts(files);
    }

private:
    Blindness way_;
    TestProject& project_;
    const TempFolder& outside_;
};

// Runs every TEST_P once for each kind of blindness. Each call of run builds a new project, so
// cases within one test do not affect each other.
class SavedJustBefore : public testing::TestWithParam<Blindness> {
protected:
    /// Runs `action` after the files have been written and taken in, in a child without watches
    /// for Unwatched, and returns what it returns.
    std::string run(const std::map<std::string, std::string>& files,
                    const std::function<std::string(BlindProject&)>& action) {
        // Declared ahead of the project, so that the flag is set before the project is built and
        // outlives it.
        const ScopedFlag tracking(ArtifactService::GblStartupCfg_TrackFiles,
                                  GetParam() != Blindness::Untracked);
        TestProject project{"{}", TestProject::Database::Memory};
        const TempFolder outside;
        for (const auto& [address, content] : files)
            project.write(address, content);
        project.update();
        // Drops what the first update told, so that the text after "told:" comes from the action
        // alone.
        project.messages.clear();
        BlindProject blind(GetParam(), project, outside);
        if (GetParam() != Blindness::Unwatched)
            return action(blind);
        // The child has given up its parent's watches.
        const int status = inChild([&] { outside.write("result", action(blind)); });
        // A string made in the child stays in the child's memory, so it crosses over in the file
        // "result". The text for a failed child matches no expectation, so the failure shows in
        // the comparison.
        return status == 0 ? outside.read("result") : "the child failed";
    }
};

INSTANTIATE_TEST_SUITE_P(, SavedJustBefore,
                         testing::Values(Blindness::OtherName, Blindness::Untracked,
                                         Blindness::Unwatched),
                         [](const auto& info) {
                             // There is no default, so compilers can warn of an enumerator without
                             // a name. Unwatched leaves the switch for the last return, which
                             // gives the lambda a value on every path.
                             switch (info.param) {
                             case Blindness::OtherName:
                                 return "OtherName";
                             case Blindness::Untracked:
                                 return "Untracked";
                             case Blindness::Unwatched:
                                 break;
                             }
                             return "Unwatched";
                         });

TEST_P(SavedJustBefore, AnUpdateRightAfterASaveTakesInWhatTheFileHolds) {
    // Valid content replaces R1 by R2. The lone brace cannot be parsed, so the element and
    // checksum of the last good analysis stay, the work remains pending and the user hears of the
    // error. The task is stale either way.
    const struct {
        std::string content;
        std::string expected;
    } cases[] = {
        {requirement("R2"), "SUCCESS R2, its checksum, 0 pending, told:; stale"},
        {"{", "failed R1, an older checksum, 1 pending, told: MalformedDocument; stale"},
    };
    for (const auto& [content, expected] : cases) {
        SCOPED_TRACE(content);
        EXPECT_EQ(run({{"a.reqs", requirement("R1")}},
                      [&](BlindProject& blind) {
                          TestProject& project = blind.project();
                          // The evidence is recorded while the file still holds R1. The expected
                          // "stale" rests on this coming before the save.
                          const Uuid task =
                              project.service()->addTaskEvidence(Task{"a", {"a.reqs"}}.builder());
                          blind.save("a.reqs", content);
                          blind.update();
                          return describe(project, "a.reqs") + "; " + judge(project, task);
                      }),
                  expected);
    }
}

TEST_P(SavedJustBefore, ABaselineRightAfterASaveIsTakenOfWhatTheFileHolds) {
    // The handler reads the file on its own, so only the stamp can vouch for what it read.
    FakeHandlerService fake;
    EXPECT_EQ(run({{"a.fake", "first"}},
                  [&](BlindProject& blind) {
                      TestProject& project = blind.project();
                      // Names the element after the content at the time of analysis, so "second"
                      // in the result shows which content was analysed. It is set after the first
                      // update, which therefore runs without it.
                      fake.on["analyze"] = [&](ArtifactHandler& handler) {
                          fake.addElement(handler, handler.getArtifact(),
                                          fl::i18n::to_ustring(project.read("a.fake")));
                      };
                      blind.save("a.fake", "second");
                      const auto builder = Task{"a", {"a.fake"}}.builder();
                      // No update is called before this, so taking the baseline has to bring in
                      // the saved content by itself.
                      project.service()->saveInputBaseline(builder);
                      return describe(project, "a.fake");
                  }),
              "SUCCESS second, its checksum, 0 pending, told:");
}

TEST_P(SavedJustBefore, AFileThatIsStillBeingWrittenIsNoErrorAndIsNamed) {
    // Another program writes the file again whenever its analysis starts, and then stops.
    EXPECT_EQ(run({{"a.reqs", requirement("R1")}},
                  [&](BlindProject& blind) {
                      TestProject& project = blind.project();
                      // Each rewrite adds a space, giving "{", "{ ", "{  " and so on. The document
                      // stays malformed while its content and checksum differ every time.
                      std::string content = "{";
                      // Declared after the content it writes, so it is disconnected before that
                      // string is destroyed.
                      const boost::signals2::scoped_connection writer =
                          project.service()->onAnyUserNotification([&](const UserMessage& message) {
                              if (!content.empty() && message.getId() &&
                                  message.getId()->key == "NotifyAnalysisStarted")
                                  blind.save("a.reqs", content += ' ');
                          });
                      blind.save("a.reqs", content);
                      blind.update();
                      // Taken before the messages are cleared below. The malformed text must show
                      // up as FileBeingWritten and not as an error, with R1 still in place.
                      auto result = describe(project, "a.reqs");

                      // An empty content switches the listener off. This must precede the last
                      // update, or the listener would overwrite R2 as soon as its analysis
                      // started.
                      content.clear();
                      project.messages.clear();
                      blind.save("a.reqs", requirement("R2"));
                      blind.update();
                      return result + "; then " + describe(project, "a.reqs");
                  }),
              "SUCCESS R1, an older checksum, 1 pending, told: FileBeingWritten; then SUCCESS R2, "
              "its checksum, 0 pending, told:");
}

TEST(SavedJustBeforeACancelledUpdate, TheFileIsNotAnalysedAgainNorNamed) {
    const ScopedFlag untracked(ArtifactService::GblStartupCfg_TrackFiles, false);
    TestProject project{"{}", TestProject::Database::Memory};
    project.write("a.reqs", requirement("R1"));
    project.update();
    const auto status = createOperationForService(*project.service(), 0);
    // Another program writes the file again whenever its analysis starts, and the user cancels.
    int analyses = 0;
    const boost::signals2::scoped_connection writer =
        project.service()->onAnyUserNotification([&](const UserMessage& message) {
            if (message.getId() && message.getId()->key == "NotifyAnalysisStarted") {
                // The counter also sets the number of spaces, so the first analysis leaves "{ " on
                // disk where "{" was saved. The file has thus changed during its analysis, which
                // would otherwise be a reason to analyse it again.
                project.write("a.reqs", "{" + std::string(++analyses, ' '));
                status->cancel();
            }
        });
    project.messages.clear();
    project.write("a.reqs", "{");
    // The flag is off, so the file is named by its uuid instead of being found through an event.
    project.service()->updateArtifacts({project.artifact("a.reqs").getUuid()}, status);

    // One analysis means that the cancellation stopped any further attempt. The user is told of
    // the cancellation only, not of a file being written.
    EXPECT_EQ(analyses, 1);
    EXPECT_EQ(describe(project, "a.reqs"),
              "SUCCESS R1, an older checksum, 1 pending, told: TraceUpdateCanceled");
}

/// A program that saves a file in two writes, with the file open in between.
class TwoWriteSave {
public:
    // Opening empties the file at once, and without O_CREAT it must already exist.
    explicit TwoWriteSave(const fl::filesystem::upath& path)
        : descriptor_(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)) {
        if (!descriptor_)
            throw std::system_error(errno, std::generic_category(), path.string());
    }

    // A short write counts as a failure too, so that the file holds exactly the bytes the test
    // meant to write.
    void write(std::string_view bytes) const {
        if (::write(descriptor_.get(), bytes.data(), bytes.size()) !=
            static_cast<ssize_t>(bytes.size()))
            throw std::system_error(errno, std::generic_category(), "write");
    }
    /// Sets the file's time back, as if the writer had paused that long.
    void pause(std::chrono::seconds duration) const {
        // The time is split into whole seconds and the rest in nanoseconds, as timespec wants it:
        // 12.25 s becomes 12 and 250,000,000. The first entry leaves the access time alone, the
        // second sets the modification time. A later write would set that time to the present
        // again, so the pause has to follow the last write.
        const auto then = std::chrono::system_clock::now() - duration;
        const auto seconds = std::chrono::time_point_cast<std::chrono::seconds>(then);
        const timespec times[] = {
            {0, UTIME_OMIT},
            {seconds.time_since_epoch().count(), std::chrono::nanoseconds(then - seconds).count()}};
        ::futimens(descriptor_.get(), times);
    }

private:
    fl::filesystem::FileDescriptor descriptor_;
};

TEST(SavedInTwoWrites, AFailureOfTheFirstHalfIsNoErrorUntilTheWriterHasPausedTooLong) {
    if (!canWatch())
        GTEST_SKIP() << "Only the kernel's events tell of a writer that has paused.";
    TestProject project{"{}"};
    project.write("a.reqs", requirement("R1"));
    project.update();
    const std::string whole = requirement("R2");
    {
        // The block ends the save before the next update, which then finds the whole document and
        // no writer.
        const TwoWriteSave save(project.root() / "a.reqs");
        // The first five characters are {"ele, which is no valid JSON, so an analysis at this
        // point must fail.
        save.write(whole.substr(0, 5));
        project.update();
        EXPECT_EQ(describe(project, "a.reqs"),
                  "SUCCESS R1, an older checksum, 1 pending, told: FileBeingWritten");
        save.write(whole.substr(5));
    }
    project.messages.clear();
    project.update();
    EXPECT_EQ(describe(project, "a.reqs"), "SUCCESS R2, its checksum, 0 pending, told:");

    // This save stays open during the update. Only the age of the last write differs from the
    // first half above, and it turns the same kind of failure into a reported MalformedDocument.
    const TwoWriteSave save(project.root() / "a.reqs");
    save.write("{");
    save.pause(IStorageHandler::WriteWatch::writerPause);
    project.update();
    EXPECT_EQ(describe(project, "a.reqs"),
              "failed R2, an older checksum, 1 pending, told: MalformedDocument");
}

} // namespace

} // namespace alm::test
