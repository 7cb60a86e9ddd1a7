#pragma once

#include "foundation/File.h"

#include <atomic>

namespace alm {

/// What the disk holds at an address of a file storage.
struct FileState {
    /// False only when it is certain that no file is there. Mistaking a file that is out of reach
    /// for a deleted one would cost its artifact, and with it its evidence.
    bool mayExist() const { return stamp || error; }

    /// Set for a regular file.
    std::optional<fl::filesystem::FileStamp> stamp = {};
    /// Whether the file has further hard links.
    bool hasOtherNames = false;
    /// Set when the disk did not tell: for lack of permission, or through an I/O error.
    std::error_code error = {};
};

/// The folder of a file storage, and the rules for what lies in it.
///
/// The folder's own path may lead through symbolic links; nothing below it may. Making one costs no
/// system call.
class StorageRoot {
public:
    explicit StorageRoot(std::u16string_view folder);

    /// The folder's path in UTF-8, with a trailing "/".
    const std::string& getPrefix() const { return prefix_; }

    /// The address without empty, "." and ".." components, relative to the folder. A path that
    /// leads elsewhere comes back absolute. The disk is asked only about paths that hold ".." or do
    /// not begin with the folder's own.
    std::u16string toRelative(const std::u16string& address) const;
    std::u16string toAbsolute(const std::u16string& address) const;
    /// Whether a file at this result of `toRelative` would belong to the storage.
    static bool admits(std::u16string_view relative);

    /// Looks at an admitted address, given in UTF-8. Costs one `lstat` per component, except for
    /// the folders that it shares with `neighbour`, where a file has just been found. Where three
    /// or more components are left, one walk that refuses every link tries first.
    FileState inspect(std::string_view relative, std::string_view neighbour = {}) const;

private:
    /// Whether that single walk is worth trying. It refuses the links of the folder's own path
    /// too, so once it has refused a path where a file turned out to be, it is tried no more.
    struct SingleWalk {
        SingleWalk() = default;
        SingleWalk(const SingleWalk& other) : worth(other.worth.load(std::memory_order_relaxed)) {}
        SingleWalk& operator=(const SingleWalk& other) {
            worth.store(other.worth.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }

        std::atomic<bool> worth = true;
    };

    std::optional<std::string> findThroughLinks(const std::string& path) const;

    std::string prefix_;
    mutable SingleWalk singleWalk_;
};

} // namespace alm
