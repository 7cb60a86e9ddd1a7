#include "services/StorageRoot.h"

#include "foundation/Text.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace alm {

namespace {

namespace fs = std::filesystem;
using fl::i18n::to_string;
using fl::i18n::to_ustring;

/// Whether the system would be given this very text. A NUL would cut it short, and a lone surrogate
/// would become U+FFFD; either way it would name another file.
bool isFaithful(std::u16string_view text) {
    const auto isHigh = [](char16_t unit) { return (unit & 0xFC00) == 0xD800; };
    const auto isLow = [](char16_t unit) { return (unit & 0xFC00) == 0xDC00; };
    bool lowExpected = false;
    for (const char16_t unit : text) {
        if (unit == 0 || isLow(unit) != lowExpected)
            return false;
        lowExpected = isHigh(unit);
    }
    return !lowExpected;
}

/// A quick test for the common case: no component is empty or begins with a dot.
bool isPlainRelative(std::u16string_view address) {
    char16_t previous = u'/';
    for (const char16_t unit : address) {
        if (previous == u'/' && (unit == u'/' || unit == u'.'))
            return false;
        previous = unit;
    }
    return previous != u'/';
}

/// Drops empty and "." components of an absolute path, and ends it with "/".
std::string toPrefix(std::string_view path) {
    std::string prefix = "/";
    while (!path.empty()) {
        const auto component = path.substr(0, path.find('/'));
        if (!component.empty() && component != ".")
            prefix.append(component) += '/';
        path.remove_prefix(std::min(component.size() + 1, path.size()));
    }
    return prefix;
}

std::string withoutTrailingSlash(std::string path) {
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

/// As toPrefix, and without "..". The disk decides, since "link/.." is not where the link is.
std::string resolveParents(std::string_view path) {
    constexpr std::string_view parent = "/../";
    const auto prefix = toPrefix(path);
    const auto last = prefix.rfind(parent);
    if (last == prefix.npos)
        return prefix;

    const fs::path head = prefix.substr(0, last + parent.size());
    std::error_code error;
    const auto resolved = fs::weakly_canonical(head, error);
    return toPrefix((error ? head.lexically_normal() : resolved).native() + '/' +
                    prefix.substr(last + parent.size()));
}

bool meansAbsent(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

/// The status of a path none of whose components is a symbolic link, as `lstat` gives it, in one
/// walk in place of one per component. Empty on any failure, a link anywhere included, which leaves
/// the decision to the walk by components. For 16,000 files three components deep that took 104 ms
/// in place of 137.
std::optional<struct stat> statWithoutLinks(const std::string& path) {
    // A kernel or a sandbox without the call says so every time.
    static std::atomic<bool> available = true;
    if (!available.load(std::memory_order_relaxed))
        return std::nullopt;
    open_how how{};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const auto descriptor = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (descriptor < 0) {
        if (errno == ENOSYS || errno == EPERM)
            available.store(false, std::memory_order_relaxed);
        return std::nullopt;
    }
    struct stat status;
    const bool known = ::fstat(static_cast<int>(descriptor), &status) == 0;
    ::close(static_cast<int>(descriptor));
    return known ? std::optional(status) : std::nullopt;
}

FileState stateOf(const struct stat& status) {
    if (!S_ISREG(status.st_mode))
        return {};
    return {.stamp = fl::filesystem::FileStamp::of(status), .hasOtherNames = status.st_nlink > 1};
}

} // namespace

StorageRoot::StorageRoot(std::u16string_view folder) : prefix_(toPrefix(to_string(folder))) {
    if (!folder.starts_with(u'/'))
        throw std::invalid_argument("A file storage needs an absolute folder, not \"" +
                                    to_string(folder) + "\".");
}

std::u16string StorageRoot::toRelative(const std::u16string& address) const {
    if (isPlainRelative(address) || !isFaithful(address))
        return address;

    const auto given = to_string(address);
    const auto path = resolveParents(given.starts_with('/') ? given : prefix_ + given);
    const auto relative =
        path.starts_with(prefix_) ? path.substr(prefix_.size()) : findThroughLinks(path);
    // A link may lead to a name that is not UTF-8, whose address would be another file's.
    const bool inside = relative && fl::i18n::is_valid_utf8(*relative);
    return to_ustring(withoutTrailingSlash(inside ? *relative : path));
}

std::u16string StorageRoot::toAbsolute(const std::u16string& address) const {
    const auto relative = toRelative(address);
    if (relative.empty())
        return to_ustring(withoutTrailingSlash(prefix_));
    return relative.starts_with(u'/') ? relative : to_ustring(prefix_) + relative;
}

bool StorageRoot::admits(std::u16string_view relative) {
    return isPlainRelative(relative) && isFaithful(relative);
}

FileState StorageRoot::inspect(std::string_view relative, std::string_view neighbour) const {
    const auto shared = std::ranges::mismatch(relative, neighbour).in1 - relative.begin();
    // From three components on, one walk costs less than a call per component.
    const bool triedSingleWalk = singleWalk_.worth.load(std::memory_order_relaxed) &&
                                 std::count(relative.begin() + shared, relative.end(), '/') >= 2;
    if (triedSingleWalk) {
        if (const auto status = statWithoutLinks(prefix_ + std::string(relative)))
            return stateOf(*status);
    }
    auto path = prefix_;
    struct stat status;
    for (auto end = relative.find('/', shared);; end = relative.find('/', end + 1)) {
        path.replace(prefix_.size(), path.npos, relative.substr(0, end));
        if (::lstat(path.c_str(), &status) != 0)
            return {.error = {meansAbsent(errno) ? 0 : errno, std::generic_category()}};
        if (end == relative.npos)
            break;
        if (!S_ISDIR(status.st_mode))
            return {};
    }
    const auto state = stateOf(status);
    // No link below the folder, so one leads to it: every single walk would be refused.
    if (triedSingleWalk && state.stamp)
        singleWalk_.worth.store(false, std::memory_order_relaxed);
    return state;
}

/// Follows the path only until it is inside the folder, so that links below that stay links.
std::optional<std::string> StorageRoot::findThroughLinks(const std::string& path) const {
    std::error_code error;
    const auto realPrefix = toPrefix(fs::canonical(prefix_, error).native());
    for (auto end = path.find('/', 1); !error && end != path.npos; end = path.find('/', end + 1)) {
        const auto real = toPrefix(fs::canonical(path.substr(0, end), error).native());
        if (!error && real.starts_with(realPrefix))
            return real.substr(realPrefix.size()) + path.substr(end + 1);
    }
    return std::nullopt;
}

} // namespace alm
