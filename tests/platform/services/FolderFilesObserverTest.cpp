/*
 * Changes files below a temporary folder and checks which paths the folder observer then reports.
 * The fixture's takeRecords pumps the main loop, catches up when the run has no watches, and
 * drains the change list into names relative to that folder. The parameterised fixture replaces
 * the default observer by one with a given watch limit, so the same steps run with inotify and
 * without it. The listing rate is tested on a clock that the test moves by hand.
 */
#include "services/FolderFilesObserver.h"

#include "common/TempFolder.h"
#include "foundation/File.h"
#include "foundation/Text.h"

#include <gmock/gmock.h>

#include <sys/inotify.h>

#include <set>

namespace alm::test {

namespace {

namespace fs = std::filesystem;

class ObservingFolderFiles : public testing::Test {
protected:
    /// The names of the files that the records name, below the temporary folder. A folder with a
    /// watch needs no more than processEvents; one without is listed when an update catches up.
    std::set<std::string> takeRecords() const {
        utils::MainLoop::processEvents();
        if (catchUp)
            observer->catchUp();
        std::set<std::string> names;
        // The tests compare exact sets, so a record left over from an earlier call would fail a
        // later one. The set also merges a path that is reported twice.
        for (const auto& record : observer->getChangeList().fetchRecords(true)) {
            names.insert(fs::relative(fl::filesystem::to_path(record), folder.root()).string());
        }
        return names;
    }

    std::u16string pathOf(const std::string& address) const { return folder.path(address); }

    // Declared before the observer, so that the folder is destroyed after it.
    TempFolder folder;
    std::shared_ptr<FolderFilesObserver> observer = FolderFilesObserver::create();
    bool catchUp = false;
};

/// With watches, and past the watch limit.
class ObservingFolderFilesWithin : public ObservingFolderFiles,
                                   public testing::WithParamInterface<std::size_t> {
protected:
    ObservingFolderFilesWithin() {
        observer = FolderFilesObserver::create(GetParam());
        catchUp = GetParam() == 0;
    }

    void SetUp() override {
        // With a limit of 0 the test runs even where inotify is unavailable, since catching up
        // needs no watch.
        if (!catchUp && !canWatch())
            GTEST_SKIP() << "No inotify watch can be had here, so only processEvents is left.";
    }

    // Tries a real watch, because a descriptor can be had even when the user's limit on watches is
    // used up.
    bool canWatch() const {
        const fl::filesystem::FileDescriptor inotify(::inotify_init1(IN_CLOEXEC));
        return inotify && ::inotify_add_watch(inotify.get(), folder.root().c_str(), IN_CREATE) >= 0;
    }
};

INSTANTIATE_TEST_SUITE_P(WatchLimit, ObservingFolderFilesWithin,
                         testing::Values(FolderFilesObserver::noLimit, 0), [](const auto& info) {
                             return info.param == 0 ? std::string("None") : std::string("System");
                         });

TEST_P(ObservingFolderFilesWithin, AFileThatComesOrGoesDirectlyInAFolderIsARecord) {
    using Names = std::set<std::string>;
    // Both files exist before the start, so they are the baseline and give no records.
    folder.write("a/kept", "");
    folder.write("a/gone", "");
    observer->start();
    // The result names the folders that are new to the observer. Here that is both, even though b
    // does not exist yet; the later call that only keeps b returns nothing.
    EXPECT_EQ(observer->setFolders({pathOf("a"), pathOf("b")}),
              (std::vector{pathOf("a"), pathOf("b")}));
    EXPECT_EQ(takeRecords(), Names{});

    const struct {
        const char* change;
        std::function<void()> apply;
        Names records;
    } steps[] = {
        {"made, removed and renamed",
         [&] {
             // A rename counts as one file gone and one come, so three changes give four records.
             folder.write("a/new", "");
             folder.remove("a/gone");
             folder.move("a/kept", "a/renamed");
         },
         {"a/new", "a/gone", "a/kept", "a/renamed"}},
        {"written, in a sub-folder, hidden or a link",
         [&] {
             folder.write("a/new", "more");
             folder.write("a/sub/file", "");
             folder.write("a/.hidden", "");
             fs::create_symlink("new", folder.root() / "a/link");
         },
         {}},
        {"a folder that was not there made with a file",
         [&] { folder.write("b/file", ""); },
         {"b/file"}},
        {"a folder replaced by another",
         [&] {
             // The folders are compared by file name. The old a held new and renamed, the one
             // moved in holds new and other, so renamed has gone, other has come and new gives no
             // record. The next step removes a/other, which shows that the observer follows the
             // path and not the folder that was moved away.
             folder.write("c/new", "");
             folder.write("c/other", "");
             folder.move("a", "old");
             folder.move("c", "a");
         },
         {"a/renamed", "a/other"}},
        {"a file of the new folder removed", [&] { folder.remove("a/other"); }, {"a/other"}},
        {"a folder removed", [&] { folder.remove("b"); }, {"b/file"}},
    };
    for (const auto& [change, apply, records] : steps) {
        SCOPED_TRACE(change);
        apply();
        EXPECT_EQ(takeRecords(), records);
    }

    EXPECT_EQ(observer->setFolders({pathOf("b")}), std::vector<std::u16string>());
    folder.write("a/unobserved", "");
    // In the run without watches takeRecords still calls catchUp after this, and even that must
    // report nothing.
    observer->stop();
    folder.write("b/while stopped", "");
    EXPECT_EQ(takeRecords(), Names{});
}

TEST_F(ObservingFolderFiles, FoldersWithoutAWatchAreListedAFewTimesASecondAndWhenCaughtUp) {
    using testing::AllOf, testing::Ge, testing::Le;
    auto now = std::chrono::steady_clock::time_point();
    observer = FolderFilesObserver::create(0, [&] { return now; });
    // The folders are set before the start here and after it in the test above; both orders have
    // to work.
    observer->setFolders({pathOf("a")});
    observer->start();

    // Two seconds of polls, 10 ms apart, each after a new file.
    std::set<std::string> written;
    std::set<std::string> recorded;
    int listings = 0;
    for (int poll = 0; poll < 200; ++poll) {
        now += std::chrono::milliseconds(10);
        const auto name = "a/file" + std::to_string(poll);
        folder.write(name, "");
        written.insert(name);
        utils::MainLoop::processEvents();
        const auto records = observer->getChangeList().fetchRecords(true);
        // A file is written before each poll, so a poll with records is one in which the folder
        // was listed. Between 2 and 10 of them in two seconds means one to five listings a second.
        listings += !records.empty();
        for (const auto& record : records)
            recorded.insert(fs::relative(fl::filesystem::to_path(record), folder.root()).string());
    }
    EXPECT_THAT(listings, AllOf(Ge(2), Le(10)));

    folder.write("a/last", "");
    written.insert("a/last");
    // The clock has not moved since the last poll, so only catchUp can be what brings in the last
    // file.
    observer->catchUp();
    for (const auto& record : observer->getChangeList().fetchRecords(true))
        recorded.insert(fs::relative(fl::filesystem::to_path(record), folder.root()).string());
    EXPECT_EQ(recorded, written);
}

TEST_F(ObservingFolderFiles, GivesBackTheFoldersAsTheyWereGiven) {
    observer->setFolders({pathOf("a"), u"/"});
    // The spelling is kept but not the order of the call: the root was given second and comes back
    // first.
    EXPECT_EQ(observer->getFolders(), (std::vector<std::u16string>{u"/", pathOf("a")}));
}

} // namespace

} // namespace alm::test
