#pragma once

#include "foundation/File.h"

#include <sys/inotify.h>

namespace alm::test {

/// Whether this process can watch a folder, which a user namespace or a spent limit can forbid.
inline bool canWatchFolders() {
    const fl::filesystem::FileDescriptor inotify(::inotify_init1(IN_CLOEXEC));
    return inotify && ::inotify_add_watch(inotify.get(), "/", IN_CREATE) >= 0;
}

} // namespace alm::test
