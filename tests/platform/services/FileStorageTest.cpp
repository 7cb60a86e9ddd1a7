/*
 * Runs file storage against a real temporary folder to pin down how it normalises addresses, which
 * files it admits as its own, and when a checksum is taken from memory instead of from the file.
 * The first fixture gives each test its own folder, graph model, storage and handler. The second
 * builds on it with an observer, whose replacement makes remembered checksums go through
 * .alm/checksums. Handlers and observer meet through the same storage object, so a new handler can
 * profit from what an earlier one computed. The order settle, checksum, reopen matters in those
 * tests, because the checksum of a file that has not settled is not reused.
 */
#include "common/TempFolder.h"
#include "common/ThrowsId.h"
#include "common/Unprivileged.h"
#include "common/Watches.h"
#include "foundation/Digest.h"
#include "foundation/File.h"
#include "foundation/MainLoop.h"
#include "foundation/Messages.h"
#include "foundation/Text.h"
#include "graph/Graph.h"
#include "services/StorageFactory.h"
#include "services/StorageHandler.h"
#include "services/StorageObserver.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <thread>

namespace alm::test {

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace testing;
using fl::filesystem::FileDescriptor;
using fl::filesystem::FileStamp;
using fl::i18n::to_string;
using foundation::crypto::Sha512;
using foundation::crypto::utils::hexEncode;

// Computes the expected value without the handler: the SHA-512 of the content in hexadecimal.
std::string checksumOf(std::string_view content) {
    return hexEncode(Sha512().update(content).finish());
}

class FileStorage : public Test {
protected:
    // The random id lets a test add further storages to the same graph model, beside the one that
    // the fixture creates.
    ArtifactStorage createStorage(const Parameters& parameters) {
        return StorageFactory(graph.getModel())
            .createStorage(StorageFactory::fileStorageType, uuidToString(randomUuid()), parameters);
    }

    // The order of these members matters: the initializer of storage uses folder and graph, and
    // that of handler uses storage. Destruction runs backwards, so the handler goes before the
    // folder does.
    TempFolder folder;
    gdb::Graph graph;
    ArtifactStorage storage = createStorage({{u"address", folder.path("")}});
    std::unique_ptr<IStorageHandler> handler = StorageFactory::createHandler(storage);
};

TEST_F(FileStorage, NeedsTheAbsolutePathOfAFolder) {
    using Refused = Exception<artifacts::InvalidStorageAddress>;
    folder.write("file", "");
    // A parameter that is not given at all shows up as 'UNSET', whereas the empty string in the
    // loop below must be quoted as ''.
    EXPECT_THAT([&] { createStorage({}); }, ThrowsMessage<Refused>(HasSubstr("'UNSET'")));
    for (const auto& address : {u""s, u"."s, folder.path("file"), folder.path("missing")}) {
        const Parameters parameters{{u"address", address}};
        EXPECT_THAT([&] { createStorage(parameters); },
                    ThrowsMessage<Refused>(HasSubstr("'" + to_string(address) + "'")));
    }
}

TEST_F(FileStorage, AnUnknownTypeHasNoStorageHandlerOrObserver) {
    // The builder bypasses the factory, which refuses this type with an exception. Handler and
    // observer creation report it by a null pointer instead.
    const auto unknown = ArtifactStorage::Builder{"unknown", "id"}.createStorage(graph.getModel());
    EXPECT_FALSE(StorageFactory::createHandler(unknown));
    EXPECT_FALSE(StorageFactory::createObserver(unknown));
    EXPECT_THROW(StorageFactory(graph.getModel()).createStorage("unknown", "other", {}),
                 std::invalid_argument);
}

TEST_F(FileStorage, EverySpellingOfAnAddressHasOneRelativeForm) {
    const TempFolder elsewhere;
    folder.write("a/b", "");
    // One link leads to the storage folder itself and the other to a folder inside it, so a/b can
    // also be reached as root/a/b and inner/b from elsewhere.
    fs::create_directory_symlink(folder.root(), elsewhere.root() / "root");
    fs::create_directory_symlink(folder.root() / "a", elsewhere.root() / "inner");
    const auto root = fl::filesystem::to_text(folder.root());
    const auto rootName = fl::filesystem::to_text(folder.root().filename());

    // Each pair holds an address and its expected relative form. Names that do not exist are still
    // normalised: missing/../a/./b/ becomes a/b, and root/not/yet has its link resolved although
    // nothing lies at not/yet.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"a/b", u"a/b"},
        {u"./a//b", u"a/b"},
        {u"missing/../a/./b/", u"a/b"},
        {u"../" + rootName + u"/a/b", u"a/b"},
        {folder.path("a/b"), u"a/b"},
        {elsewhere.path("root/a/b"), u"a/b"},
        {elsewhere.path("inner/b"), u"a/b"},
        {elsewhere.path("root/not/yet"), u"not/yet"},
        {u"", u""},
        {u".", u""},
        {root, u""},
        {elsewhere.path("root"), u""},
        {u"*", u"*"},
        {folder.path("*"), u"*"},
        {folder.path("a/*"), u"a/*"},
    };
    for (const auto& [address, relative] : cases) {
        SCOPED_TRACE(to_string(address));
        EXPECT_EQ(handler->toRelativeAddress(address), relative);
        // The absolute form has its links resolved too: inner/b gives the root followed by /a/b.
        // An empty relative form stands for the folder itself and must not add a slash.
        EXPECT_EQ(handler->toAbsoluteAddress(address),
                  relative.empty() ? root : root + u'/' + relative);
        EXPECT_EQ(handler->exists(address), relative == u"a/b");
        // Ownership depends on the address, not on a file being there: not/yet and * are owned
        // without existing, while the storage folder itself is not owned.
        EXPECT_EQ(handler->ownsAddress(address), !relative.empty());
    }
    EXPECT_EQ(handler->toArtifactAddress(folder.path("a/b")), u"b");
}

TEST_F(FileStorage, ItsFolderMayBeASymbolicLink) {
    folder.write("real/a/b", "content");
    fs::create_directory_symlink("real", folder.root() / "link");
    handler = StorageFactory::createHandler(createStorage({{u"address", folder.path("link")}}));

    EXPECT_THAT(handler->listAddresses(), ElementsAre(u"a/b"));
    // The address goes through the real folder although the storage was given the link, so both
    // sides must be resolved before they are compared.
    EXPECT_EQ(handler->computeChecksum(folder.path("real/a/b")), checksumOf("content"));
}

TEST_F(FileStorage, HoldsOnlyTheRegularFilesBelowItsFolder) {
    const TempFolder elsewhere;
    elsewhere.write("sub/inner", "");
    elsewhere.write("star*", "");
    // The star is an ordinary character of a file name here. The file named U+FFFD is a trap for
    // the lone surrogates below: a conversion that replaces them by U+FFFD would find this file.
    for (const char* address : {"a/file", "star*", ".hidden", ".git/file", "\uFFFD"})
        folder.write(address, "");
    fs::create_symlink("a/file", folder.root() / "fileLink");
    fs::create_directory_symlink("a", folder.root() / "folderLink");
    fs::create_directory_symlink(elsewhere.root() / "sub", folder.root() / "out");
    fs::create_symlink("loop", folder.root() / "loop");
    ASSERT_EQ(mkfifo((folder.root() / "fifo").c_str(), 0600), 0);

    EXPECT_THAT(handler->listAddresses(), ElementsAre(u"a/file", u"star*", u"\uFFFD"));

    // In out/../star* the link must be followed before the two dots apply, which leads to the
    // star* in the other folder; shortening the text first would hit the storage's own star*. The
    // last address lacks the slash after the root, so a bare comparison of prefixes would accept
    // it.
    const std::vector<std::u16string> outside = {
        u"..",
        u"../x",
        u"out/../star*",
        elsewhere.path("star*"),
        fl::filesystem::to_text(folder.root()) + u"a/file",
    };
    // These lie below the folder by their path and are still not owned. The s suffix keeps the
    // embedded null character; a C string would end there and name the existing a/file.
    const std::vector<std::u16string> foreign = {
        u".hidden", u".git/file", u"a/file\0tail"s, {char16_t{0xD800}}, {char16_t{0xDC00}},
    };
    // The fifo must be refused without waiting, as a plain open for reading blocks until a writer
    // comes. The name of 300 characters exceeds the usual limit of 255 bytes, and that error has
    // to count as absence.
    std::vector<std::u16string> absent = {
        u"a",    u"missing",   u"a/file/below", u"fileLink", u"folderLink/file",
        u"loop", u"loop/file", u"out/inner",    u"fifo",     std::u16string(300, u'x'),
    };
    for (const auto& address : foreign) {
        EXPECT_FALSE(handler->ownsAddress(address)) << to_string(address);
        absent.push_back(address);
    }
    for (const auto& address : absent) {
        SCOPED_TRACE(to_string(address));
        EXPECT_FALSE(handler->exists(address));
        EXPECT_THROW(handler->computeChecksum(address), Exception<artifacts::FileNotExisting>);
        // The answers must keep the order and number of the questions: a repeated bad address gets
        // its own answer each time and does not spoil the good one after it.
        EXPECT_THAT(handler->existEach({u"a/file", address, address, u"a/file"}),
                    ElementsAre(true, false, false, true));
    }
    for (const auto& address : outside) {
        SCOPED_TRACE(to_string(address));
        EXPECT_FALSE(handler->ownsAddress(address));
        EXPECT_FALSE(handler->exists(address));
        EXPECT_THAT([&] { handler->computeChecksum(address); },
                    ThrowsId<artifacts::OutsideStorage>(handler->toAbsoluteAddress(address),
                                                        fl::filesystem::to_text(folder.root())));
        EXPECT_THAT(handler->existEach({u"a/file", address, address, u"a/file"}),
                    ElementsAre(true, false, false, true));
    }
}

// Deep addresses take another road through the file system than shallow ones.
TEST_F(FileStorage, ADeepFileIsThereOnlyWithoutALinkOnTheWay) {
    folder.write("real/a/b/file", "content");
    fs::create_directory_symlink("real/a", folder.root() / "toA");
    fs::create_directory_symlink("real", folder.root() / "toReal");
    fs::create_directory_symlink("b", folder.root() / "real/a/toB");
    fs::create_symlink("file", folder.root() / "real/a/b/toFile");
    fs::create_directory(folder.root() / "real/a/b/empty");
    // The folder of this storage is itself a link, which is allowed; links below it are not.
    const auto linked =
        StorageFactory::createHandler(createStorage({{u"address", folder.path("toReal")}}));

    for (const auto& [owner, address] :
         std::vector<std::pair<const IStorageHandler*, std::u16string>>{
             {handler.get(), u"real/a/b/file"}, {linked.get(), u"a/b/file"}}) {
        EXPECT_TRUE(owner->exists(address));
        EXPECT_EQ(owner->computeChecksum(address), checksumOf("content"));
    }
    // The link stands first, in the middle and last on the way; then come a folder in place of a
    // file, a file in place of a folder, and a missing folder.
    for (const auto* address : {u"toA/b/file", u"real/a/toB/file", u"real/a/b/toFile",
                                u"real/a/b/empty", u"real/a/b/file/x", u"real/a/missing/file"}) {
        SCOPED_TRACE(to_string(address));
        EXPECT_FALSE(handler->exists(address));
        EXPECT_THROW(handler->computeChecksum(address), Exception<artifacts::FileNotExisting>);
    }
    EXPECT_FALSE(linked->exists(u"a/toB/file"));
}

TEST_F(FileStorage, AFileOutOfReachStillExistsAndItsChecksumSaysWhy) {
    folder.write("a/b", "");
    for (const char* locked : {"a/b", "a"}) {
        const Unreadable unreadable(folder.root() / locked);
        // Denied access must not be mistaken for absence, whether the file or the folder above it
        // is locked.
        EXPECT_TRUE(handler->exists(u"a/b"));
        EXPECT_THAT([&] { handler->computeChecksum(u"a/b"); },
                    ThrowsMessage<Exception<artifacts::FileNotReadable>>(
                        AllOf(HasSubstr("/a/b"), HasSubstr("Permission denied"))));
    }
}

TEST_F(FileStorage, AChecksumCoversTheWholeContentAndTheExtraBytes) {
    // The different ending reveals a reader that stops before the last of the 200,003 bytes.
    const auto content = std::string(200'000, 'x') + "end";
    folder.write("large", content);
    const std::string extra = "extra";

    EXPECT_EQ(handler->computeChecksum(u"large"), checksumOf(content));
    // The extra bytes are not simply appended to the content: the second hash runs over the 64 raw
    // bytes of the first digest followed by the 5 of "extra".
    EXPECT_EQ(handler->computeChecksum(u"large", &extra),
              checksumOf(Sha512().update(content).finish() + extra));
}

TEST_F(FileStorage, AFileThatWasReadBeforeTheObserverSawItIsRecordedWhenItGoes) {
    const auto observer = StorageFactory::createObserver(storage);
    observer->start();
    folder.write("new/file", "");
    handler->computeChecksum(u"new/file");
    // The file is gone before the main loop handles any event, so looking into the new folder then
    // would no longer find it.
    folder.remove("new/file");

    utils::MainLoop::processEvents();

    EXPECT_THAT(observer->getChangeList().getRecords(), ElementsAre(u"new/file"));
}

constexpr const char* readsWithoutWatches =
    "No inotify watch can be had here (inotify_add_watch fails with ENOSPC), and this test sees by "
    "one whether the file is read.";

class RememberedChecksums : public FileStorage {
protected:
    // The observer is a member and thus exists before this body runs, so .alm is needed only by
    // the time checksums are saved.
    RememberedChecksums() {
        fs::create_directory(folder.root() / ".alm");
        folder.write("file", "first");
    }

    FileStamp stamp(const std::string& address = "file") const {
        return FileStamp::of(folder.root() / address).value();
    }
    // Tests call this before a checksum that is meant to be remembered. It spins until the stamp
    // counts as settled; a missing file ends it with the exception from value().
    void settle(const std::string& address = "file") const {
        while (!stamp(address).isSettled())
            std::this_thread::yield();
    }
    void reopen() {
        // The old observer is released before the next is created. Assignment alone would create
        // the new one while the old one is still alive.
        observer.reset();
        observer = StorageFactory::createObserver(storage);
    }

    /// Checks the checksum that a new handler gives, and tells whether it opened the file for it.
    bool readsFile(std::string_view content) const {
        // Non-blocking mode lets the read below fail at once when nothing opened the file. The
        // watch has to be in place before the checksum is asked for.
        const FileDescriptor inotify(inotify_init1(IN_NONBLOCK));
        EXPECT_GE(inotify_add_watch(inotify.get(), (folder.root() / "file").c_str(), IN_OPEN), 0);
        EXPECT_EQ(StorageFactory::createHandler(storage)->computeChecksum(u"file"),
                  checksumOf(content));
        // Events for a watched file, unlike those for entries of a watched folder, carry no name,
        // so the bare structure is large enough.
        inotify_event event;
        return read(inotify.get(), &event, sizeof event) > 0;
    }

    std::shared_ptr<IStorageObserver> observer = StorageFactory::createObserver(storage);
};

TEST_F(RememberedChecksums, AnUnchangedFileIsReadOnceAlsoAcrossReopening) {
    if (!canWatch())
        GTEST_SKIP() << readsWithoutWatches;
    settle();
    EXPECT_TRUE(readsFile("first"));
    EXPECT_FALSE(readsFile("first"));

    reopen();
    const auto saved = stamp(".alm/checksums");
    EXPECT_FALSE(readsFile("first"));
    // Nothing new was learned since the last save, so closing again must leave the saved file
    // untouched.
    reopen();
    EXPECT_EQ(stamp(".alm/checksums"), saved);
}

TEST_F(RememberedChecksums, ARewriteWithTheOldSizeAndTimeIsNoticedWithoutAnEvent) {
    if (!canWatch())
        GTEST_SKIP() << readsWithoutWatches;
    settle();
    readsFile("first");
    reopen();

    // Both contents have five bytes and the modification time is put back, so the rewrite must
    // show in something else, such as the change time, which programs cannot set this way.
    const auto time = fs::last_write_time(folder.root() / "file");
    folder.write("file", "other");
    fs::last_write_time(folder.root() / "file", time);

    EXPECT_TRUE(readsFile("other"));
}

TEST_F(RememberedChecksums, AFileThatWasJustWrittenIsNotTrusted) {
    if (!canWatch())
        GTEST_SKIP() << readsWithoutWatches;
    // A slow run could let the stamp settle before the checksum is taken. The round is repeated
    // until the file is still unsettled afterwards, which proves that the checksum was computed
    // too early to be kept.
    do {
        folder.write("file", "fresh");
        handler->computeChecksum(u"file");
    } while (stamp().isSettled());

    EXPECT_TRUE(readsFile("fresh"));
}

TEST_F(RememberedChecksums, AWriteThatLeavesTheStampAloneDropsTheEntry) {
    if (!canWatch())
        GTEST_SKIP() << readsWithoutWatches;
    // The change must be noticed both when the main loop handles the events and when the observer
    // is closed with them still waiting.
    for (const bool closeProject : {false, true}) {
        folder.write("file", "first");
        observer->start();
        {
            const FileDescriptor file(open((folder.root() / "file").c_str(), O_RDWR));
            void* mapping = mmap(nullptr, 5, PROT_WRITE, MAP_SHARED, file.get(), 0);
            ASSERT_NE(mapping, MAP_FAILED);
            // Only the first write to a mapped page sets the file's times.
            static_cast<char*>(mapping)[0] = 'F';
            // Writing 'F' renewed the times. Without this wait "First" would not be remembered,
            // and the last check would pass without testing anything.
            settle();
            readsFile("First");
            // inotify does not report writes through a mapping. What it can report is the closing
            // of the writable file, once the mapping and the descriptor are both gone at the end
            // of this block.
            static_cast<char*>(mapping)[1] = 'I';
            munmap(mapping, 5);
        }
        if (closeProject)
            reopen();
        else
            utils::MainLoop::processEvents();
        EXPECT_TRUE(readsFile("FIrst"));
    }
}

TEST_F(RememberedChecksums, ADamagedCacheIsIgnored) {
    if (!canWatch())
        GTEST_SKIP() << readsWithoutWatches;
    settle();
    readsFile("first");
    reopen();
    const auto intact = folder.read(".alm/checksums");

    // Every seventh position is tried with its lowest bit flipped and with the cache cut off just
    // before it; position 0 thus gives an empty cache.
    for (std::size_t at = 0; at < intact.size(); at += 7) {
        auto flipped = intact;
        flipped[at] ^= 1;
        for (const auto& damaged : {flipped, intact.substr(0, at)}) {
            // Reopening comes first because closing may save a good cache over the damaged one. It
            // also means that the cache must be read after the observer is created, when a
            // checksum is first needed.
            reopen();
            folder.write(".alm/checksums", damaged);
            EXPECT_TRUE(readsFile("first")) << at;
        }
    }
}

TEST_F(RememberedChecksums, FilesThatWentWhileClosedLeaveTheCache) {
    if (!canWatch())
        GTEST_SKIP() << readsWithoutWatches;
    folder.write("doomed", "");
    settle("doomed");
    handler->computeChecksum(u"doomed");
    reopen();
    ASSERT_THAT(folder.read(".alm/checksums"), HasSubstr("doomed"));

    folder.remove("doomed");
    // This first checksum of the other file gives the session something new to save. The observer
    // was never started, so the removal has to be found out without an event.
    readsFile("first");
    reopen();
    EXPECT_THAT(folder.read(".alm/checksums"), Not(HasSubstr("doomed")));
}

TEST_F(RememberedChecksums, TheDerivedDataFolderIsNotCreatedForThem) {
    if (!canWatch())
        GTEST_SKIP() << readsWithoutWatches;
    folder.remove(".alm");
    // A settled file with a checksum gives reopen() something worth saving, so the missing folder
    // is the reason that nothing is written.
    settle();
    readsFile("first");
    reopen();
    EXPECT_FALSE(fs::exists(folder.root() / ".alm"));
}

TEST_F(RememberedChecksums, ThreadsShareThemWhileTheObserverComesAndGoes) {
    // Once settled, the checksum can be remembered, so the threads contend for the shared entry
    // and do not merely read the file each time.
    settle();
    // The threads are joined when this vector is destroyed at the end of the test body, while the
    // handler they use still exists.
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 3; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round)
                EXPECT_EQ(handler->computeChecksum(u"file"), checksumOf("first"));
        });
    }
    // Each checksum may meet the old observer, the new one or none at all, and must be right in
    // all three cases.
    for (int round = 0; round < 50; ++round)
        reopen();
}

} // namespace

} // namespace alm::test
