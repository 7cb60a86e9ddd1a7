/*
 * Lists one level of a folder through the POSIX directory calls. listFolder opens the folder,
 * steps through its entries, drops the names that isListedName refuses and sorts the rest by type.
 * Conditions that merely leave nothing to list give an empty result, while other failures throw,
 * so that lack of permission is not mistaken for an empty folder.
 */
#include "foundation/Folder.h"

#include "foundation/Logger.h"
#include "foundation/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <unordered_set>

namespace fl::filesystem {

namespace {

constexpr alm::utils::Logger logger("FileSystem");

void warnOnce(const upath& path, const char* reason) {
    static std::mutex mutex;
    // Never destroyed: folders may still be listed while the process exits.
    static auto& reported = *new std::unordered_set<std::string>;
    // The lock ends with this statement, so the logging below runs without it.
    if (const std::lock_guard lock(mutex); !reported.insert(path.native()).second)
        return;
    logger.warn("Passing over '{0}': {1}.", to_text(path), reason);
}

[[noreturn]] void throwCannotList(const upath& folder, int error) {
    if (error == EACCES || error == EPERM)
        throw AccessDenied(folder);
    throw std::filesystem::filesystem_error("cannot list the folder", folder,
                                            {error, std::generic_category()});
}

struct CloseFolder {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

/// Null when there is nothing to list.
std::unique_ptr<DIR, CloseFolder> openFolder(const upath& folder) {
    // O_NOFOLLOW concerns the last component only; links further up the path are still followed.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* const stream = descriptor < 0 ? nullptr : ::fdopendir(descriptor);
    if (!stream) {
        // Saved first, because close may overwrite errno. A failed fdopendir leaves the descriptor
        // to be closed here.
        const int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        if (error == ENAMETOOLONG)
            warnOnce(folder, "its path is too long");
        else if (error != ENOENT && error != ENOTDIR && error != ELOOP)
            throwCannotList(folder, error);
    }
    return std::unique_ptr<DIR, CloseFolder>(stream);
}

/// Most file systems give the type with the name, which saves a system call per entry.
int entryType(const upath& folder, DIR* stream, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type;
    struct stat status;
    if (::fstatat(::dirfd(stream), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
        return IFTODT(status.st_mode);
    // An entry deleted since it was listed is no failure: as DT_UNKNOWN, listFolder skips it.
    if (errno != ENOENT)
        throwCannotList(folder, errno);
    return DT_UNKNOWN;
}

const dirent* nextEntry(const upath& folder, DIR* stream) {
    // readdir returns null both at the end and on failure, and only a cleared errno tells the two
    // apart.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    // A listing that silently ended early would make the remaining files look deleted.
    if (!entry && errno != 0 && errno != ENOENT)
        throwCannotList(folder, errno);
    return entry;
}

} // namespace

bool isListedName(const upath& folder, std::string_view name) {
    // This also drops "." and "..", which readdir reports too.
    if (name.starts_with('.'))
        return false;
    if (i18n::is_valid_utf8(name))
        return true;
    warnOnce(folder / name, "its name is not UTF-8");
    return false;
}

FolderContent listFolder(const upath& folder) {
    FolderContent content;
    const auto stream = openFolder(folder);
    if (!stream)
        return content;
    while (const dirent* entry = nextEntry(folder, stream.get())) {
        if (!isListedName(folder, entry->d_name))
            continue;
        const int type = entryType(folder, stream.get(), *entry);
        if (type == DT_REG) {
            content.files.emplace_back(entry->d_name);
            // Pushed together with the name, so that one index means the same file in both
            // vectors.
            content.fileInodes.push_back(entry->d_ino);
        } else if (type == DT_DIR)
            content.folders.emplace_back(entry->d_name);
    }
    return content;
}

} // namespace fl::filesystem
