#pragma once

#include "foundation/Path.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

struct stat;

namespace fl::filesystem {

/// Owns a file descriptor. A negative one, as a failed system call returns it, tests false.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor = -1) : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)) {}
    FileDescriptor& operator=(FileDescriptor other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    ~FileDescriptor();

    int get() const { return descriptor_; }
    explicit operator bool() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};

/// What to do when the last component of a path is a symbolic link.
enum class Links { Refuse, Follow };

/// Tells, without reading a file, that its content is still the same.
struct FileStamp {
    /// Empty unless the path names a regular file.
    static std::optional<FileStamp> of(const upath& path, Links links = Links::Refuse);
    static FileStamp of(const struct stat& status);

    /// Whether any write from now on will give another stamp. File times advance in ticks, so that
    /// is not so just after a change. Ask before reading the content that the stamp stands for.
    bool isSettled() const;
    /// From when on isSettled holds, by the system clock.
    std::chrono::system_clock::time_point settlesAt() const;

    bool operator==(const FileStamp&) const = default;

    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    /// mtime and ctime, in nanoseconds. Only the first can be set back by a program.
    std::int64_t modified = 0;
    std::int64_t changed = 0;
};

/// A regular file that is open for reading.
///
/// Every failure is a std::system_error whose text names the file. Opening never blocks: a FIFO or
/// a device is refused.
class InputFile {
public:
    explicit InputFile(upath path, Links links = Links::Refuse);

    /// As it was when the file was opened.
    const FileStamp& getStamp() const { return stamp_; }
    /// The next bytes, which lie in `buffer`; empty at the end of the file.
    std::string_view read(std::span<char> buffer);

private:
    upath path_;
    FileDescriptor descriptor_;
    FileStamp stamp_;
};

/// The content of a regular file. Fails as InputFile does, and beyond `maxSize` bytes.
std::string readFile(const upath& path, std::size_t maxSize, Links links = Links::Refuse);

} // namespace fl::filesystem
