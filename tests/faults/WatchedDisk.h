#pragma once

#include <functional>

namespace alm::test {

/// Stands between SQLite and the disk, for the databases that are opened while it lives.
///
/// It leaves out the syncs, which are slow and matter only when the machine dies.
class WatchedDisk {
public:
    WatchedDisk();
    WatchedDisk(const WatchedDisk&) = delete;
    ~WatchedDisk();

    /// Asked in the middle of every write, with half of the bytes in the file, and at every sync
    /// and truncation. False makes the operation fail as on a full disk.
    std::function<bool()> allow = [] { return true; };
    /// Called at every sync of a database file itself, not of its log, before `allow`.
    std::function<void()> atFileSync = [] {};
};

} // namespace alm::test
