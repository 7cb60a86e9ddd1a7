#include "foundation/Digest.h"
#include "foundation/File.h"
#include "foundation/Text.h"
#include "project/FakeHandlerService.h"
#include "project/FreshScan.h"
#include "project/TestProject.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

namespace alm::test {

namespace {

using fl::filesystem::FileDescriptor;

std::string checksumOf(std::string_view content) {
    using foundation::crypto::Sha512;
    return foundation::crypto::utils::hexEncode(Sha512().update(content).finish());
}

/// What each file may hold, and the elements that each content has. Those of a file are of the
/// same size, and one is empty, as a file is for a moment when it is opened with truncation.
struct WrittenFile {
    const char* address;
    /// The content, and its elements' addresses, sorted.
    std::vector<std::pair<std::string, std::vector<std::string>>> contents;
};

const WrittenFile files[] = {
    {"a.reqs",
     {{R"({"elements": [{"id": "A1"}]})", {"A1"}},
      {R"({"elements": [{"id": "A2"}]})", {"A2"}},
      {R"({"elements": [{"id": "B"}, {"id": "C"}]})", {"B", "C"}},
      {"", {}}}},
    {"b.reqs",
     {{R"({"elements": [{"id": "D1"}]})", {"D1"}},
      {R"({"elements": [{"id": "D2"}]})", {"D2"}},
      {"", {}}}},
    // The handler of these reads the file on its own, and names its one element after what it
    // read.
    {"x.fake", {{"AAAA", {"AAAA"}}, {"BBBB", {"BBBB"}}, {"CC", {"CC"}}, {"", {}}}},
    {"y.fake", {{"DDDD", {"DDDD"}}, {"EEEE", {"EEEE"}}, {"", {}}}},
};

/// Ordinary saves, as an editor makes them: open with truncation and write, or write in place, and
/// sometimes cut the file short again. It stops after `writes`, or once `stop` is closed.
[[noreturn]] void writeInChild(const fl::filesystem::upath& root, int stop, unsigned writes) {
    std::mt19937 random(writes);
    for (unsigned write = 0; write < writes; ++write) {
        char byte;
        if (::read(stop, &byte, 1) == 0)
            break;
        const auto& file = files[random() % std::size(files)];
        const auto& content = file.contents[random() % file.contents.size()].first;
        const auto way = random() % 4;
        const auto path = root / file.address;
        const FileDescriptor descriptor(
            ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (way == 0 ? 0 : O_TRUNC)));
        if (!descriptor || ::pwrite(descriptor.get(), content.data(), content.size(), 0) !=
                               static_cast<ssize_t>(content.size()))
            ::_exit(1);
        if (way == 3 && ::ftruncate(descriptor.get(), random() % (content.size() + 1)) != 0)
            ::_exit(1);
    }
    ::_exit(0);
}

/// The content of the file's elements is that whose checksum it stores, where the test can tell.
testing::AssertionResult checksumFitsElements(TestProject& project, const WrittenFile& file) {
    const Artifact artifact = project.artifact(file.address);
    if (!artifact || artifact.getChecksum().empty())
        return testing::AssertionSuccess();
    std::vector<std::string> elements;
    for (const auto& element : artifact.getElements())
        elements.push_back(fl::i18n::to_string(element.getAddress()));
    std::ranges::sort(elements);
    // A fake file that was cut short is named by its element too.
    auto contents = file.contents;
    if (std::string_view(file.address).ends_with(".fake") && elements.size() == 1)
        contents.emplace_back(elements.front(), elements);
    for (const auto& [content, itsElements] : contents) {
        if (itsElements == elements) {
            if (artifact.getChecksum() == checksumOf(content))
                return testing::AssertionSuccess();
            return testing::AssertionFailure() << file.address << " stores the elements of \""
                                               << content << "\" beside another checksum";
        }
    }
    // A read in the middle of a write in place may give bytes that parse as another document, such
    // as `{"id": "B1"}` from a write of B and C over A1. Their elements are stored beside their own
    // checksum, which is none of the known ones; the checksum of a known content would be a fault.
    for (const auto& [content, itsElements] : contents) {
        if (artifact.getChecksum() == checksumOf(content)) {
            return testing::AssertionFailure()
                   << file.address << " stores elements of no known "
                   << "content beside the checksum of \"" << content << '"';
        }
    }
    return testing::AssertionSuccess();
}

TEST(ConcurrentWriter, NoFileStoresTheChecksumOfOneContentBesideTheElementsOfAnother) {
    TestProject project;
    FakeHandlerService fake;
    fake.on["analyze"] = [&](ArtifactHandler& handler) {
        const auto content = project.read(fl::i18n::to_string(handler.getArtifact().getAddress()));
        if (!content.empty())
            fake.addElement(handler, handler.getArtifact(), fl::i18n::to_ustring(content));
    };
    for (const auto& file : files)
        project.write(file.address, file.contents.front().first);
    project.update();

    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    FileDescriptor stop(ends[1]);
    const pid_t writer = ::fork();
    if (writer == 0) {
        stop = FileDescriptor();
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        writeInChild(project.root(), ends[0], 1'000'000);
    }
    ::close(ends[0]);

    for (int update = 0; update < 2000; ++update) {
        project.update();
        for (const auto& file : files)
            ASSERT_TRUE(checksumFitsElements(project, file)) << "after update " << update;
    }
    stop = FileDescriptor();
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";

    // Once the writer is gone, the graph comes to stand for the files as they are.
    project.update();
    project.update();
    // What is pending is only the analyses that failed, for files that were left malformed.
    std::size_t failed = 0;
    for (const auto& file : files)
        failed += project.artifact(file.address).hasFailedAnalysis();
    EXPECT_EQ(project.service()->getNumPendingTransactions(), failed);
    for (const auto& file : files) {
        EXPECT_TRUE(checksumFitsElements(project, file));
        const Artifact artifact = project.artifact(file.address);
        if (artifact.getLastAnalysisStatus() == AnalysisStatusType::SUCCESS) {
            EXPECT_EQ(artifact.getChecksum(), checksumOf(project.read(file.address)))
                << file.address;
        }
    }
}

} // namespace

} // namespace alm::test
