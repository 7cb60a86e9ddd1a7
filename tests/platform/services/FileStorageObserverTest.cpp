/*
 * Files are changed in a real folder and the addresses that the observer records are compared with
 * what was touched. The first suite runs each scenario with watches on all folders, on two and on
 * none, so that kernel events and scans must give the same answers. Further tests cover what
 * depends on the kernel's events, and the limits, merging and callbacks of the change list. A test
 * makes its edits first and then takes the records, which handles the pending events, catches up
 * on the rest and empties the list.
 */
#include "services/FileStorageObserver.h"

#include "common/InChild.h"
#include "common/LogCapture.h"
#include "common/TempFolder.h"
#include "common/Unprivileged.h"
#include "common/Watches.h"
#include "foundation/Text.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace alm::test {

namespace {

namespace fs = std::filesystem;
using namespace testing;

/// The project lies in the folder "root", so that things can be moved in and out, and the root too.
class ObservedFolder {
protected:
    ObservedFolder() { fs::create_directory(root); }

    void write(const std::string& address, std::string_view content = "content") const {
        folder.write("root/" + address, content);
    }
    void move(const std::string& from, const std::string& to) const {
        folder.move("root/" + from, "root/" + to);
    }
    void remove(const std::string& address) const { folder.remove("root/" + address); }

    // The limit is the number of folders that may have a watch of the kernel; the others have to
    // be scanned.
    void start(std::size_t watchLimit = FileStorageObserver::noLimit) {
        observer = FileStorageObserver::create(StorageRoot(folder.path("root")), watchLimit);
        observer->start();
    }
    /// As an update takes them.
    std::set<std::string> takeRecords() const {
        // Events come first, then the scan for whatever they do not cover, and only then is the
        // list emptied. The set hides order and repetition, which the tests of the change list
        // check instead.
        utils::MainLoop::processEvents();
        observer->catchUp();
        std::set<std::string> records;
        for (const auto& record : observer->getChangeList().fetchRecords(true))
            records.insert(fl::i18n::to_string(record));
        return records;
    }
    /// A scanned file is reported until its stamp has settled.
    void settle() const {
        // Repeats until a round yields nothing; otherwise leftovers of one step would appear among
        // the records of the next.
        while (!takeRecords().empty()) {
        }
    }

    TempFolder folder;
    fs::path root = folder.root() / "root";
    std::shared_ptr<FileStorageObserver> observer;
};

/// What must hold with watches on all folders, on some, and on none.
class Observing : public ObservedFolder, public TestWithParam<std::size_t> {
protected:
    // The files exist before the start and lie in four folders: the root, a, a/b and ab. A limit
    // of 2 therefore leaves some of them without a watch.
    Observing() {
        for (const char* address : {"top", "a/one", "a/b/two", "ab/other"})
            write(address);
        start(GetParam());
        settle();
    }

    // The comparison is exact, so a record too many fails like a missing one.
    void expectRecords(const std::set<std::string>& expected) {
        EXPECT_EQ(takeRecords(), expected);
        settle();
    }
};

INSTANTIATE_TEST_SUITE_P(WatchLimit, Observing, Values(FileStorageObserver::noLimit, 2, 0),
                         [](const auto& info) {
                             // "None" is the run without a limit, where all folders are watched;
                             // the run without watches is called "0".
                             return info.param > 2 ? "None" : std::to_string(info.param);
                         });

TEST_P(Observing, EveryWayOfSavingIsSeenAtOnce) {
    // Saving by a temporary file: only the final name is recorded, as the draft is hidden.
    write("a/.draft");
    move("a/.draft", "a/one");
    expectRecords({"a/one"});

    // The new content is as long as the old and the modification time is set back, so comparing
    // size and time would miss this write.
    const auto time = fs::last_write_time(root / "a/b/two");
    write("a/b/two", "CONTENT");
    fs::last_write_time(root / "a/b/two", time);
    expectRecords({"a/b/two"});

    // The file stays open, so the change must be seen without waiting for its writer to close it.
    std::ofstream keptOpen(root / "top", std::ios::app);
    keptOpen << "more" << std::flush;
    expectRecords({"top"});
}

// Through any of the names, and for those alone: not for every file of the tree.
TEST_P(Observing, AWriteThroughOneHardLinkIsAWriteToTheOthers) {
    // The file now has three names, one of them outside the root. A write through one is recorded
    // for the names inside the root only.
    fs::create_hard_link(root / "a/one", root / "ab/twin");
    fs::create_hard_link(root / "a/one", folder.root() / "outside");
    settle();
    write("a/one", "changed");
    expectRecords({"a/one", "ab/twin"});
    write("ab/twin", "changed again");
    expectRecords({"a/one", "ab/twin"});

    fs::create_hard_link(root / "a/one", root / "a/b/third");
    remove("ab/twin");
    settle();
    write("a/b/third", "and again");
    expectRecords({"a/b/third", "a/one"});
}

// The tree still knows the file of a name that goes or gets out of reach, and so its other names,
// whatever took the name away before the write was looked at.
TEST_P(Observing, AWriteThroughANameThatThenGoesIsAWriteToTheOtherNames) {
    // Declared before the cases because one of them locks a folder through it.
    std::optional<Unreadable> locked;
    const struct {
        const char* change;
        std::function<void()> apply;
        std::set<std::string> records;
    } cases[] = {
        {"the name moved away", [&] { move("c/d/name", "../away"); }, {"c/d/name"}},
        {"the name moved within", [&] { move("c/d/name", "c/moved"); }, {"c/d/name", "c/moved"}},
        {"the name removed", [&] { remove("c/d/name"); }, {"c/d/name"}},
        {"the name replaced",
         [&] {
             write("c/d/.new");
             move("c/d/.new", "c/d/name");
         },
         {"c/d/name"}},
        {"its folder renamed", [&] { move("c", "e"); }, {"c/d/name", "e/d/name"}},
        {"its folder moved away", [&] { move("c/d", "../away"); }, {"c/d/name"}},
        {"its folder removed", [&] { remove("c"); }, {"c/d/name"}},
        {"its folder made unreadable", [&] { locked.emplace(root / "c/d"); }, {"c/d/name"}},
    };
    for (const auto& [change, apply, records] : cases) {
        SCOPED_TRACE(change);
        // The folder must be readable again before it can be removed.
        locked.reset();
        for (const char* address : {"c", "e", "twin", "../away"})
            remove(address);
        write("c/d/name");
        fs::create_hard_link(root / "c/d/name", root / "twin");
        settle();

        // No events are handled between the write and the change, so by the time the observer
        // looks, the written name is already gone. The other name, twin, must be recorded in every
        // case all the same.
        write("c/d/name", "changed");
        apply();
        auto expected = records;
        expected.insert("twin");
        expectRecords(expected);
    }
}

TEST_P(Observing, ATreeCreatedInOneGoIsListedAndThenFollowed) {
    write("x/y/z/new");
    write("x/star*");
    expectRecords({"x/star*", "x/y/z/new"});

    write("x/y/z/new", "edited");
    expectRecords({"x/y/z/new"});
}

TEST_P(Observing, AFolderIsFollowedAsItIsMovedReplacedAndRemoved) {
    // A move is recorded under both names, the old ones as gone and the new ones as added.
    move("a", "c");
    expectRecords({"a/b/two", "a/one", "c/b/two", "c/one"});
    write("c/b/two", "edited");
    expectRecords({"c/b/two"});

    // The write creates a new folder c at the place of the one that left. The old one still exists
    // outside, and a watch that moved along with it must not report the write there.
    move("c", "../outside");
    write("c/b/three");
    expectRecords({"c/b/three", "c/b/two", "c/one"});
    write("../outside/b/two");
    expectRecords({});

    remove("c");
    expectRecords({"c/b/three"});
}

TEST_P(Observing, AFileAndAFolderCanTakeEachOthersPlace) {
    // Swaps the two in one step, so neither name is missing at any moment. Afterwards ab is the
    // file and top the folder, which is why the file other appears under both.
    ASSERT_EQ(renameat2(AT_FDCWD, (root / "top").c_str(), AT_FDCWD, (root / "ab").c_str(),
                        RENAME_EXCHANGE),
              0);
    expectRecords({"ab", "ab/other", "top", "top/other"});

    move("a", "../outside");
    // The files are still reachable through the link, but a link to a folder is not followed: they
    // count as gone, and the later edit outside gives no record.
    fs::create_directory_symlink("../outside", root / "a");
    EXPECT_THAT(takeRecords(), IsSupersetOf({"a/b/two", "a/one"}));
    write("../outside/one", "edited");
    expectRecords({});
}

TEST_P(Observing, TheRootCanGoAndReturn) {
    folder.move("root", "away");
    expectRecords({"a/b/two", "a/one", "ab/other", "top"});
    // Creates the root again, as a new folder. The observer has to pick it up although what it
    // watched has moved away.
    write("new");
    expectRecords({"new"});

    folder.remove("root");
    write("a/newer");
    expectRecords({"a/newer", "new"});
    write("a/newer", "edited");
    expectRecords({"a/newer"});
}

// Hidden names and names that are not valid UTF-8 are left out, also as folders. Reading a file
// causes no record either.
TEST_P(Observing, WhatIsNotPartOfTheStorageCausesNoRecords) {
    write(".alm/artifacts.vxr");
    write("a/.hidden");
    write("bad\xff");
    write("bad\xfe/file");
    expectRecords({});
    write(".alm/artifacts.vxr", "edited");
    folder.read("root/a/one");
    expectRecords({});
}

TEST_P(Observing, PermissionChangesAreSeenAndAnUnreadableFolderKeepsItsFiles) {
    fs::permissions(root / "top", fs::perms::owner_read);
    expectRecords({"top"});
    {
        // Files that can no longer be reached are recorded, although nothing was written to them.
        const Unreadable unreadable(root / "a");
        write("ab/other", "edited");
        expectRecords({"a/b/two", "a/one", "ab/other"});

        // It still cannot be listed or watched, but its files can be reached.
        fs::permissions(root / "a", fs::perms::owner_write | fs::perms::owner_exec);
        expectRecords({"a/b/two", "a/one"});
        remove("a/one");
        write("a/unseen");
        expectRecords({"a/one"});
    }
    EXPECT_THAT(takeRecords(), Contains("a/unseen"));
}

// Compares a model with the disk: believed is changed only at the recorded addresses, so one
// missed record leaves a difference. A record too many does no harm here, as it just copies what
// is on disk.
TEST_P(Observing, TheRecordsOfRandomEditsLeadToWhatIsOnDisk) {
    using Files = std::map<std::string, std::string>;
    const auto readDisk = [&] {
        Files files;
        for (const auto& path : utils::getFilesInFolder(root, true)) {
            const auto address = fl::i18n::to_string(path).substr(root.native().size() + 1);
            files[address] = folder.read("root/" + address);
        }
        return files;
    };

    // The fixed seed gives the same sequence of numbers in every run.
    std::mt19937 random(2024);
    // One path in eight lies outside the root. It is one to three names deep, and a and b are
    // listed twice so that edits meet more often at the same place.
    const auto anyPath = [&] {
        constexpr const char* names[] = {"a", "a", "b", "b", "ab", ".x"};
        auto path = random() % 8 ? root : folder.root() / "outside";
        for (auto depth = 1 + random() % 3; depth > 0; --depth)
            path /= names[random() % std::size(names)];
        return path;
    };
    // Many edits are impossible where they fall; those simply fail.
    const auto edit = [&] {
        const auto path = anyPath();
        const auto other = anyPath();
        std::error_code ignored;
        fs::create_directories(path.parent_path(), ignored);
        // Six numbers stand for one special edit each and the other four for a plain write, so
        // about four edits in ten are writes.
        switch (random() % 10) {
        case 0:
            fs::remove_all(path, ignored);
            break;
        case 1:
            fs::rename(other, path, ignored);
            break;
        case 2:
            fs::rename(path, other, ignored);
            break;
        case 3:
            renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
            break;
        case 4:
            fs::create_symlink(other, path, ignored);
            break;
        case 5:
            fs::remove_all(path.parent_path(), ignored);
            break;
        default:
            // Numbers from 100,000 to 999,999 have six digits each, so the size of a file does not
            // betray that it was written again.
            std::ofstream(path) << 100'000 + random() % 900'000;
        }
    };

    auto believed = readDisk();
    for (int round = 0; round < 400; ++round) {
        for (auto count = 1 + random() % 8; count > 0; --count)
            edit();
        // Read before the records are taken; nothing changes the disk in between.
        auto actual = readDisk();
        for (const auto& record : takeRecords()) {
            if (actual.contains(record))
                believed[record] = actual[record];
            else
                believed.erase(record);
        }
        ASSERT_EQ(believed, actual) << "round " << round;
    }
}

class Watching : public ObservedFolder, public Test {};

// The queue is filled with one event more than it can hold, so the kernel drops those of the edits
// that follow. They can be found only by looking through the tree again, after which new folders
// must be followed too.
TEST_F(Watching, NothingIsLostWhenTheKernelsQueueOverflows) {
    if (!canWatch())
        GTEST_SKIP() << withoutWatches;
    for (const char* address : {"busy1", "busy2", "deleted", "edited", "gone/deep/file"})
        write(address);
    start();

    std::size_t capacity = 0;
    ASSERT_TRUE(std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> capacity);
    // By turns, since the kernel merges an event with an equal one just before it.
    for (std::size_t event = 0; event <= capacity; ++event)
        utimensat(AT_FDCWD, (root / (event % 2 ? "busy1" : "busy2")).c_str(), nullptr, 0);
    remove("deleted");
    remove("gone");
    write("edited", "changed");
    write("new/file");

    EXPECT_THAT(takeRecords(),
                ElementsAre("busy1", "busy2", "deleted", "edited", "gone/deep/file", "new/file"));
    write("new/file", "edited");
    EXPECT_THAT(takeRecords(), ElementsAre("new/file"));
}

TEST_F(Watching, AFileThatKeepsBeingWrittenIsRecordedOnceUntilTheRecordsAreTaken) {
    if (!canWatch())
        GTEST_SKIP() << withoutWatches;
    start();
    // The events are handled after each write, so the same address reaches the list three times.
    for (int round = 0; round < 3; ++round) {
        write("busy", std::to_string(round));
        utils::MainLoop::processEvents();
    }

    EXPECT_THAT(observer->getChangeList().getRecords(), ElementsAre(u"busy"));
    EXPECT_THAT(takeRecords(), ElementsAre("busy"));
    write("busy", "again");
    EXPECT_THAT(takeRecords(), ElementsAre("busy"));
}

// The observer does not know the files of either folder: locked could not be listed at the start,
// and brief is gone before its creation is handled. All it can name is the folder as a whole.
TEST_F(Watching, AFolderThatWentBeforeItCouldBeListedGivesAFolderRecord) {
    if (!canWatch())
        GTEST_SKIP() << withoutWatches;
    write("locked/file");
    {
        const Unreadable unreadable(root / "locked");
        start();
    }
    remove("locked");
    write("brief/file");
    remove("brief");

    EXPECT_THAT(takeRecords(), ElementsAre("brief/*", "locked/*"));
}

TEST_F(Watching, AForkedChildLeavesTheEventsToItsParent) {
    start();
    write("file");

    // The child inherits the observer with its event queue. It has to find the change by itself
    // without consuming the event, or the parent would miss the file.
    const int status = inChild([&] { _exit(takeRecords().contains("file") ? 0 : 1); });

    EXPECT_EQ(status, 0);
    EXPECT_THAT(takeRecords(), ElementsAre("file"));
}

// With one watch allowed, the tree is over the limit at the start and again when folder c is
// added. The second shortage adds no line to the log.
TEST_F(Watching, TheWatchLimitIsReportedOnce) {
    LogCapture log("FileStorageObserver");
    write("a/b/file");
    start(1);
    write("c/file");
    takeRecords();

    EXPECT_THAT(log.lines(), ElementsAre(AllOf(StartsWith("WARN"), HasSubstr("max_user_watches"))));
}

TEST_F(Watching, FoldersWithoutAWatchAreScannedAFewTimesASecondAndWhenCaughtUp) {
    // The test moves the clock by hand, so the number of scans does not depend on the speed of the
    // machine.
    auto now = std::chrono::steady_clock::time_point();
    observer =
        FileStorageObserver::create(StorageRoot(folder.path("root")), 0, [&] { return now; });
    observer->start();

    // Two seconds of polls, 10 ms apart, each after a new file.
    std::set<std::string> written;
    std::set<std::string> recorded;
    int scans = 0;
    for (int poll = 0; poll < 200; ++poll) {
        now += std::chrono::milliseconds(10);
        const auto name = "file" + std::to_string(poll);
        write(name);
        written.insert(name);
        utils::MainLoop::processEvents();
        const auto records = observer->getChangeList().fetchRecords(true);
        // Each poll follows a new file, so every scan finds something and the non-empty fetches
        // count the scans.
        scans += !records.empty();
        for (const auto& record : records)
            recorded.insert(fl::i18n::to_string(record));
    }
    // Far fewer than the 200 polls, which a scan at each of them would give.
    EXPECT_THAT(scans, AllOf(Ge(2), Le(10)));

    // The clock stands still here, so a scan is not due yet; catching up must do one anyway.
    write("last");
    written.insert("last");
    observer->catchUp();
    for (const auto& record : observer->getChangeList().fetchRecords(true))
        recorded.insert(fl::i18n::to_string(record));
    EXPECT_EQ(recorded, written);
}

// What was there at the start is taken as known. A second start must not discard the pending
// change, and a second stop does nothing more.
TEST_F(Watching, OnlyChangesBetweenStartAndStopAreRecorded) {
    if (!canWatch())
        GTEST_SKIP() << withoutWatches;
    write("before");
    start();
    write("during");
    observer->start();
    EXPECT_THAT(takeRecords(), ElementsAre("during"));

    observer->stop();
    observer->stop();
    write("after");
    EXPECT_THAT(takeRecords(), IsEmpty());
}

TEST_F(Watching, AWriteWatchSeesEveryWriteThatHasReturnedAndSaysWhereItCannotTell) {
    if (!canWatch())
        GTEST_SKIP() << withoutWatches;
    using enum IStorageHandler::WriteWatch::Answer;
    for (const char* address : {"file", "other", "linked", "deep/file"})
        write(address);
    // The second name lies outside the root, where a write through it would go unnoticed. That is
    // why the answer for this file is Unknown even when nothing happens.
    fs::create_hard_link(root / "linked", folder.root() / "outside");
    // Names that go before the watch is asked.
    write("pair");
    fs::create_hard_link(root / "pair", root / "pair2");
    write("pair3");
    fs::create_hard_link(root / "pair3", root / "deep/pair4");
    // Only the root has a watch.
    start(1);
    // Each case arms a watch on a file, does something and asks. The last two differ in where the
    // other name was: pair2 lay in the watched root, so the write is known, while pair4 lay in a
    // folder without a watch, so it cannot be ruled out. Both names are gone when the question
    // comes.
    const struct {
        const char* name;
        const char* watched;
        std::function<void()> meanwhile;
        IStorageHandler::WriteWatch::Answer answer;
    } cases[] = {
        {"nothing", "file", [] {}, NotWritten},
        {"a write", "file", [&] { write("file", "again"); }, Written},
        {"the same content", "file", [&] { write("file", "content"); }, Written},
        {"its times", "file", [&] { fs::last_write_time(root / "file", {}); }, Written},
        {"a move away", "file",
         [&] {
             // Name and content end up as before, but the file was out of sight in between, so it
             // counts as written.
             move("file", "moved");
             move("moved", "file");
         },
         Written},
        {"another file", "file", [&] { write("other", "again"); }, NotWritten},
        {"a stop", "file", [&] { observer->stop(); }, Unknown},
        {"a folder without a watch", "deep/file", [] {}, Unknown},
        {"a file with another name", "linked", [] {}, Unknown},
        {"a write through another name that then goes", "pair",
         [&] {
             write("pair2", "again");
             remove("pair2");
         },
         Written},
        {"a write through another name without a watch", "pair3",
         [&] {
             write("deep/pair4", "again");
             remove("deep/pair4");
         },
         Unknown},
    };
    for (const auto& [name, watched, meanwhile, answer] : cases) {
        SCOPED_TRACE(name);
        // Needed after the case that stops the observer; in the others it is still running.
        observer->start();
        // One that came before does not count.
        write(watched);
        // The event of the write just before may still be waiting in the queue, and must not be
        // taken for a later one.
        const auto watch = observer->watchWrites(watched);
        meanwhile();
        EXPECT_EQ(watch->ask(), answer);
        takeRecords();
    }
}

TEST_F(Watching, AWriteWatchTellsOfAWriterThatStillHasTheFileOpen) {
    if (!canWatch())
        GTEST_SKIP() << "Only the kernel's events tell of a writer.";
    for (const char* address : {"file", "deep/file"})
        write(address);
    // Only the root has a watch.
    start(1);
    // Sets the modification time one second further back than the pause and leaves the access time
    // alone. A writer that has been quiet for so long no longer counts, even with the file open.
    const auto pastThePause = [](int descriptor) {
        const auto then = std::chrono::system_clock::now() -
                          IStorageHandler::WriteWatch::writerPause - std::chrono::seconds(1);
        const timespec times[] = {{0, UTIME_OMIT}, {std::chrono::system_clock::to_time_t(then), 0}};
        ::futimens(descriptor, times);
    };
    const struct {
        const char* name;
        const char* address;
        bool close;
        std::function<void(int)> then;
        bool beingWritten;
    } cases[] = {
        {"open", "file", false, [](int) {}, true},
        {"closed", "file", true, [](int) {}, false},
        {"open and unchanged past the pause", "file", false, pastThePause, false},
        {"open in a folder without a watch", "deep/file", false, [](int) {}, false},
    };
    for (const auto& [name, address, close, then, beingWritten] : cases) {
        SCOPED_TRACE(name);
        // Taken before the file is opened, since it learns of the writer from the events that
        // follow.
        const auto watch = observer->watchWrites(address);
        std::optional<fl::filesystem::FileDescriptor> writer;
        writer.emplace(::open((root / address).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        ASSERT_EQ(::write(writer->get(), "{", 1), 1);
        then(writer->get());
        if (close)
            writer.reset();
        EXPECT_EQ(watch->isBeingWritten(), beingWritten);
        takeRecords();
    }
}

TEST(ChangeList, TellsWhenRecordsArriveAndWhenItEmpties) {
    SafeChangeList list;
    std::vector<std::pair<bool, std::size_t>> calls;
    // Reads the list from within the callback, so the list has to allow that and show its new
    // state already.
    list.setCallback([&](bool empty) { calls.emplace_back(empty, list.getNumRecords()); });

    list.add({});
    list.fetchRecords(true);
    list.add({u"a"});
    list.add({u"a"});
    SafeChangeList::Records records{u"b"};
    list.swap(records);
    EXPECT_THAT(records, ElementsAre(u"a"));
    EXPECT_THAT(list.fetchRecords(false), ElementsAre(u"b"));
    EXPECT_THAT(list.fetchRecords(true), ElementsAre(u"b"));

    // Adding nothing and emptying an empty list cause no call. The two adds and the swap give one
    // call each, although the second add repeats an address, and the fetch that keeps the records
    // gives none.
    EXPECT_THAT(calls, ElementsAre(Pair(false, 1), Pair(false, 1), Pair(false, 1), Pair(true, 0)));
}

TEST(ChangeList, HoldsAnAddressOnceUntilTheRecordsAreTaken) {
    SafeChangeList list;
    list.add({u"a", u"b", u"a"});
    list.add({u"c", u"b"});
    EXPECT_THAT(list.getRecords(), ElementsAre(u"a", u"b", u"c"));

    // A swapped-in list is cleaned of repetitions as well: it becomes d, a, and the next add
    // appends just e.
    SafeChangeList::Records records{u"d", u"d", u"a"};
    list.swap(records);
    list.add({u"a", u"e"});
    EXPECT_THAT(list.fetchRecords(true), ElementsAre(u"d", u"a", u"e"));

    list.add({u"a"});
    EXPECT_THAT(list.getRecords(), ElementsAre(u"a"));
}

TEST_F(Watching, AFileThatCameAndWentLeavesNoRecordUnlessTheGraphMayHoldIt) {
    if (!canWatch())
        GTEST_SKIP() << withoutWatches;
    start();
    // Stands in for the graph: only addresses that begin with "held" may be in it, so only their
    // disappearance matters to anyone.
    observer->getChangeList().setGraphTest(
        [](const std::u16string& address) { return address.starts_with(u"held"); });
    for (int round = 0; round < 3; ++round) {
        for (const char* address : {"held", "temporary", "new/temporary"})
            write(address);
        // Handles the creations first, so that the records already exist when the removals come
        // and have to be taken out again.
        utils::MainLoop::processEvents();
        remove("held");
        remove("new");
        remove("temporary");
        utils::MainLoop::processEvents();
    }
    write("created");
    remove("created");
    EXPECT_THAT(takeRecords(), ElementsAre("held"));
}

TEST_F(Watching, ManyTemporaryFilesGiveOneRecordOfTheirFolder) {
    if (!canWatch())
        GTEST_SKIP() << withoutWatches;
    write("tmp/keep");
    write("other");
    start();
    write("other", "edited");
    // One file more than a folder may have records for. No graph test is set, so the records of
    // removed files stay and add up.
    for (std::size_t count = 0; count <= SafeChangeList::folderLimit; ++count) {
        const auto address = "tmp/file" + std::to_string(count);
        write(address);
        remove(address);
        // Handling the events in portions keeps them from piling up in the kernel's queue.
        if (count % 512 == 0)
            utils::MainLoop::processEvents();
    }
    write("tmp/sub/later");
    EXPECT_THAT(takeRecords(), ElementsAre("other", "tmp/*"));
}

TEST(ChangeList, AFolderWithTooManyRecordsBecomesOneAndSoDoesTheWholeList) {
    const auto records = [](const std::u16string& before, std::size_t count,
                            const char16_t* after) {
        SafeChangeList::Records records;
        for (std::size_t i = 0; i < count; ++i)
            records.push_back(before + fl::i18n::to_ustring(std::to_string(i)) + after);
        return records;
    };
    SafeChangeList list;
    std::vector<bool> calls;
    list.setCallback([&](bool empty) { calls.push_back(empty); });

    list.add({u"keep"});
    list.add(records(u"a/c/", SafeChangeList::folderLimit, u""));
    EXPECT_EQ(list.getNumRecords(), SafeChangeList::folderLimit + 1);
    list.add({u"a/c/d/last", u"a/b", u"a/c/more", u"a/cd"});
    EXPECT_THAT(list.getRecords(), ElementsAre(u"keep", u"a/c/*", u"a/b", u"a/cd"));

    // Spread over many folders, they pass the limit of the whole.
    list.add(records(u"s", SafeChangeList::listLimit - 4, u"/file"));
    EXPECT_EQ(list.getNumRecords(), SafeChangeList::listLimit);
    list.add({u"x/y"});
    list.add({u"z"});
    EXPECT_THAT(list.fetchRecords(true), ElementsAre(u"*"));

    // A listing is as large as the storage, and stays whole until more records come.
    list.addListing(records(u"big/", SafeChangeList::folderLimit + 10, u""));
    EXPECT_EQ(list.getNumRecords(), SafeChangeList::folderLimit + 10);
    list.add({u"big/more"});
    EXPECT_THAT(list.fetchRecords(true), ElementsAre(u"big/*"));
    // Every add gives a call, also one whose address is already covered. The two true values are
    // the fetches that empty the list.
    EXPECT_THAT(calls,
                ElementsAre(false, false, false, false, false, false, true, false, false, true));
}

// The observer of the folders of the search path outside the storage gives absolute paths, of the
// files directly in those folders.
TEST(ChangeList, APathOutsideTheStorageLiesInItsOwnFolderAlone) {
    SafeChangeList list;
    list.add({u"/far/sub/file"});
    for (std::size_t i = 0; i <= SafeChangeList::folderLimit; ++i)
        list.add({u"/far/file" + fl::i18n::to_ustring(std::to_string(i))});
    EXPECT_THAT(list.getRecords(), ElementsAre(u"/far/sub/file", u"/far/*"));

    // Each path has a folder of its own, so only the limit of the whole list applies. The star
    // that results covers the relative paths alone, and /near/file is still added beside it.
    for (std::size_t i = 0; i <= SafeChangeList::listLimit; ++i)
        list.add({fl::i18n::to_ustring(std::to_string(i)) + u"/file"});
    list.add({u"/far/later", u"/near/file"});
    EXPECT_THAT(list.fetchRecords(true),
                ElementsAre(u"/far/sub/file", u"/far/*", u"*", u"/near/file"));
}

TEST(ChangeList, ForgetsWhatIsGoneFromTheDiskWhereTheGraphHoldsNothing) {
    SafeChangeList list;
    std::vector<bool> calls;
    list.setCallback([&](bool empty) { calls.push_back(empty); });
    list.add({u"gone", u"kept", u"held", u"folder/*"}, {});
    // The second argument lists what is gone from the disk. Without a graph test nothing can be
    // ruled out, so no record is dropped.
    list.add({u"gone"}, {u"gone", u"held", u"folder/*"});
    EXPECT_THAT(list.getRecords(), ElementsAre(u"gone", u"kept", u"held", u"folder/*"));

    list.setGraphTest([](const std::u16string& address) { return address == u"held"; });
    list.add({u"gone", u"new"}, {u"gone", u"new", u"held", u"folder/*"});
    EXPECT_THAT(list.getRecords(), ElementsAre(u"kept", u"held", u"folder/*"));
    list.fetchRecords(true);
    list.add({u"brief"});
    list.add({u"brief"}, {u"brief"});
    EXPECT_THAT(list.getRecords(), IsEmpty());
    // The third add gives no call, as it brings no record and does not empty the list. The last
    // one does empty it, by forgetting brief.
    EXPECT_THAT(calls, ElementsAre(false, false, true, false, true));
}

TEST(ChangeList, AThrowingCallbackLosesNoRecords) {
    SafeChangeList list;
    list.setCallback([](bool) { throw std::runtime_error("listener"); });

    EXPECT_THROW(list.add({u"a"}), std::runtime_error);
    // The caller gets no result when the callback throws, so the records must still be in the list
    // afterwards.
    EXPECT_THROW(list.fetchRecords(true), std::runtime_error);
    EXPECT_THAT(list.getRecords(), ElementsAre(u"a"));
}

} // namespace

} // namespace alm::test
