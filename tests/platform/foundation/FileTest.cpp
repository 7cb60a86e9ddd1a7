/*
 * Checks splitting paths, listing folders, reading files with a limit and judging whether a file's
 * time stamp can be relied on. The fixture gives each test a temporary folder, which the tests
 * fill with links, pipes, unreadable folders and overlong paths. Two ways to fail are told apart:
 * entries that a listing can do without are passed over, some with a warning in the log, while an
 * unreadable folder or file ends in an exception.
 */
#include "foundation/File.h"

#include "common/LogCapture.h"
#include "common/TempFolder.h"
#include "common/Unprivileged.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <chrono>

namespace alm::test {

namespace {

namespace fs = std::filesystem;
using namespace fl::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;
using utils::getFilesInFolder;

TEST(Paths, SplitIntoStemAndExtension) {
    // Each row is a path, its stem and its extension. Only the last dot of the last segment
    // divides, so "a/b.tar.gz" gives "b.tar" and "gz", the dot in "a.d/b" does not count, and
    // neither does the leading one of ".model".
    const std::array<std::u16string_view, 3> cases[] = {{u"a/b.tar.gz", u"b.tar", u"gz"},
                                                        {u"a.d/b", u"b", u""},
                                                        {u".model", u".model", u""},
                                                        {u"b.", u"b", u""},
                                                        {u"a/", u"", u""},
                                                        {u"", u"", u""}};
    for (const auto& [path, stem, extension] : cases) {
        EXPECT_EQ(extract_stem(path), stem);
        EXPECT_EQ(extract_extension(path), extension);
    }
}

class Files : public testing::Test {
protected:
    upath at(const std::string& address) const { return folder.root() / address; }

    TempFolder folder;
};

TEST_F(Files, AListingHasTheVisibleRegularFilesInOrder) {
    for (const auto* address : {"z", "ä", "sub/deep/b", ".hidden", ".git/c", "bad\xFF/d"})
        folder.write(address, "");
    // Neither link may be listed or entered: "sub/loop" leads back to the root, so following it
    // would find the same files again below themselves.
    fs::create_symlink("z", at("link"));
    fs::create_symlink("..", at("sub/loop"));
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);

    LogCapture log;
    EXPECT_THAT(getFilesInFolder(folder.root(), true),
                ElementsAre(folder.path("sub/deep/b"), folder.path("z"), folder.path("ä")));
    EXPECT_THAT(getFilesInFolder(at(""), false), ElementsAre(folder.path("z"), folder.path("ä")));
    // The capture spans both listings and still holds one line: hidden names are skipped silently,
    // and the flat listing does not report the folder it never enters.
    EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("not UTF-8")));

    // A missing folder, a regular file, a path through a file and a link to a folder all give an
    // empty list instead of an exception.
    for (const auto* noFolder : {"missing", "z", "z/below", "sub/loop"})
        EXPECT_THAT(getFilesInFolder(at(noFolder), true), IsEmpty()) << noFolder;
}

TEST_F(Files, AnUnreadableFolderFailsTheListing) {
    folder.write("sub/secret/a", "");
    const Unreadable secret(at("sub/secret"));
    EXPECT_THAT(
        [&] { getFilesInFolder(folder.root(), true); },
        testing::Throws<AccessDenied>(testing::Property(&AccessDenied::path1, at("sub/secret"))));
}

TEST_F(Files, AFolderBeyondTheLongestPathIsPassedOverWithAWarning) {
    // Each half has 12 * 201 = 2412 bytes. One fits into the 4096 bytes that Linux allows for a
    // path, two do not, so the deep tree is first written under the short name "b" and then moved
    // into place.
    std::string half;
    for (int level = 0; level < 12; ++level)
        half += std::string(200, 'x') + '/';
    folder.write("a/" + half + "near", "");
    folder.write("b/" + half + "far", "");
    folder.move("b", "a/" + half + "b");

    LogCapture log;
    EXPECT_THAT(getFilesInFolder(folder.root(), true),
                ElementsAre(folder.path("a/" + half + "near")));
    EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("too long")));
    // Brings the paths back under the limit before the fixture's folder goes away.
    folder.move("a/" + half + "b", "b");
}

TEST_F(Files, ReadingIsBoundedAndTakesRegularFilesOnly) {
    folder.write("five", "12345");
    fs::create_symlink("five", at("link"));
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);

    // The limit is inclusive: five bytes pass with 5 and throw with 4.
    EXPECT_EQ(readFile(at("five"), 5), "12345");
    EXPECT_EQ(readFile(at("link"), 5, Links::Follow), "12345");
    EXPECT_THROW(readFile(at("five"), 4), std::system_error);
    // Links are refused unless `Links::Follow` is given. A plain blocking open of the pipe would
    // wait for a writer that never comes, so this loop also shows that the refusal comes without
    // waiting.
    for (const auto* address : {"link", "pipe", "missing", "."}) {
        EXPECT_THAT([&] { readFile(at(address), 100); },
                    ThrowsMessage<std::system_error>(HasSubstr(at(address).native())));
        EXPECT_FALSE(FileStamp::of(at(address)));
    }
}

TEST_F(Files, AFileThatIsLongerThanItsSizeIsReadWholeButStillBounded) {
    // The kernel gives this one the size 0, like a file that grows after it was opened.
    EXPECT_THAT(readFile("/proc/self/status", 1 << 20), HasSubstr("Threads:"));
    // The limit applies to the bytes that are read, since the reported size says nothing here.
    EXPECT_THROW(readFile("/proc/self/status", 10), std::system_error);
}

TEST(FileStamps, AreSettledOnlyOnceTheirTimeHasPassed) {
    using namespace std::chrono;
    // With the clock at 100.7 s, `now` is 100 s and the first stamp 99.000000001 s. It lies in the
    // clock second before the current one, and that is enough to be settled. A time in the future,
    // as after the clock was set back, is not.
    const auto now = floor<seconds>(system_clock::now().time_since_epoch());
    const auto changedAt = [](nanoseconds time) { return FileStamp{.changed = time.count()}; };
    EXPECT_TRUE(changedAt(now - 1s + 1ns).isSettled());
    EXPECT_TRUE(changedAt(now - 3s).isSettled());
    EXPECT_FALSE(changedAt(now + 1h).isSettled());
}

} // namespace

} // namespace alm::test
