#pragma once

#include "foundation/File.h"

#include <sys/types.h>

#include <set>

namespace alm {

/// The kernel's watches on the folders of one tree.
///
/// A watch follows its folder, not the folder's path. Folders are named by a prefix: empty for the
/// root, otherwise the relative address and a "/".
class FolderWatches {
public:
    using Id = int;
    static constexpr Id none = -1;

    struct Event {
        enum class Kind {
            /// The entry `name` was written, created, removed, moved or given other attributes.
            File,
            /// The same for a sub-folder; without a name, the folder itself or its watch changed.
            Folder,
            /// The kernel's queue was full, and events were lost.
            Overflow,
        };

        /// What an event of a file tells of a writer of it.
        enum class Writer {
            Unknown,
            /// It wrote, and may still have the file open.
            Wrote,
            /// It closed the file after writing.
            Closed,
            /// The name went: what is written through it now is no longer written there.
            Gone,
        };

        Kind kind;
        std::string prefix = {};
        std::string name = {};
        Writer writer = Writer::Unknown;
    };

    /// `limit` stands in for the system's limit on watches where that is higher.
    FolderWatches(std::string rootPrefix, std::size_t limit);

    /// Watches the folder that is there now, in place of the watch `previous`. The result equals
    /// `previous` when it is still the same folder, and is `none` when there is no folder, it
    /// cannot be read, or the limit is reached. The last is logged once.
    Id renew(const std::string& prefix, Id previous);
    void remove(const std::string& prefix, Id id);

    /// Everything that was queued when the call began, so a busy writer cannot keep it going.
    /// In a forked child it gives up all watches instead, and reports an overflow.
    std::vector<Event> takeEvents();

private:
    Id add(const std::string& prefix);
    bool isInUse(Id id) const;
    void warnOnce();

    std::string rootPrefix_;
    std::size_t limit_;
    fl::filesystem::FileDescriptor inotify_;
    /// A watch has two prefixes while its folder's move is being followed, and under a bind mount.
    std::set<std::pair<Id, std::string>> watches_;
    pid_t process_;
    bool warned_ = false;
};

} // namespace alm
