#pragma once

#include "foundation/File.h"

#include <sys/types.h>

namespace qf::zero {

/// The claim of one process on a database: a lock on a file beside it, which the system releases
/// when the process dies. The file stays, since removing it would let two processes lock two files.
class DatabaseLock {
public:
    /// Throws alm::database::InUse when it is taken, and std::system_error for any other failure.
    explicit DatabaseLock(const fl::filesystem::upath& database);
    DatabaseLock(const DatabaseLock&) = delete;
    ~DatabaseLock();

    /// Whether this is the lock of that database, under whichever name it was taken.
    bool guards(const fl::filesystem::upath& database) const;
    /// True in a child after fork(): the database is still the parent's.
    bool isInherited() const;

private:
    fl::filesystem::FileDescriptor descriptor_;
    pid_t owner_;
};

} // namespace qf::zero
