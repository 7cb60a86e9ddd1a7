#include "foundation/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace fl::filesystem {

namespace {

using namespace std::chrono_literals;

std::int64_t toNanoseconds(const timespec& time) {
    // A program can set an mtime that does not fit. Wrapping around keeps such times comparable.
    return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

[[noreturn]] void throwCannotRead(const upath& path, int error, const std::string& reason = {}) {
    throw std::system_error(error, std::generic_category(),
                            "Cannot read '" + path.native() + "'" + reason);
}

} // namespace

FileDescriptor::~FileDescriptor() {
    if (*this)
        ::close(descriptor_);
}

std::optional<FileStamp> FileStamp::of(const upath& path, Links links) {
    struct stat status;
    const int flags = links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(AT_FDCWD, path.c_str(), &status, flags) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return of(status);
}

FileStamp FileStamp::of(const struct stat& status) {
    return {.size = static_cast<std::uint64_t>(status.st_size),
            .inode = status.st_ino,
            .modified = toNanoseconds(status.st_mtim),
            .changed = toNanoseconds(status.st_ctim)};
}

bool FileStamp::isSettled() const {
    return std::chrono::system_clock::now() > settlesAt();
}

std::chrono::system_clock::time_point FileStamp::settlesAt() const {
    // The kernel's clock for file times ticks every 10 ms at the slowest. A time without a fraction
    // points to a file system that keeps only seconds, or every other second.
    const std::chrono::nanoseconds time(changed);
    const auto margin = time % 1s == 0s ? 2020ms : 20ms;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(time + margin));
}

InputFile::InputFile(upath path, Links links) : path_(std::move(path)) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    descriptor_ =
        FileDescriptor(::open(path_.c_str(), links == Links::Follow ? flags : flags | O_NOFOLLOW));
    struct stat status;
    if (!descriptor_ || ::fstat(descriptor_.get(), &status) != 0)
        throwCannotRead(path_, errno);
    if (!S_ISREG(status.st_mode))
        throwCannotRead(path_, EINVAL, ", which is not a regular file");
    stamp_ = FileStamp::of(status);
}

std::string_view InputFile::read(std::span<char> buffer) {
    const auto count = TEMP_FAILURE_RETRY(::read(descriptor_.get(), buffer.data(), buffer.size()));
    if (count < 0)
        throwCannotRead(path_, errno);
    return {buffer.data(), static_cast<std::size_t>(count)};
}

std::string readFile(const upath& path, std::size_t maxSize, Links links) {
    const auto checkSize = [&](std::uint64_t size) {
        if (size > maxSize)
            throwCannotRead(path, EFBIG, " beyond " + std::to_string(maxSize) + " bytes");
    };
    InputFile file(path, links);
    checkSize(file.getStamp().size);

    // The size is only a first guess, because the file may grow while it is read.
    std::string content(file.getStamp().size + 1, '\0');
    std::size_t size = 0;
    while (const auto count = file.read(std::span(content).subspan(size)).size()) {
        size += count;
        checkSize(size);
        if (size == content.size())
            content.resize(2 * size);
    }
    content.resize(size);
    return content;
}

} // namespace fl::filesystem
