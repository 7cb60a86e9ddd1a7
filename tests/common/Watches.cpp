#include "common/Watches.h"

#include "foundation/File.h"

#include <sys/inotify.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace alm::test {

// Asked once: the limit belongs to the user, and other tests come and go with their watches.
bool canWatch() {
    static const bool can = [] {
        const fl::filesystem::FileDescriptor inotify(::inotify_init1(IN_CLOEXEC));
        if (!inotify)
            return false;
        const auto folder = std::filesystem::temp_directory_path();
        if (::inotify_add_watch(inotify.get(), folder.c_str(), IN_CREATE) >= 0)
            return true;
        if (errno == ENOSPC)
            return false;
        throw std::system_error(errno, std::generic_category(), "inotify_add_watch");
    }();
    return can;
}

} // namespace alm::test
