#pragma once

#include "model/Sqlite.h"

namespace qf::zero {

/// Opens a database file of the current format, after creating it if there is none. The caller
/// holds its lock.
///
/// Nothing is written to an existing file, not even on closing, until the caller writes or allows
/// the checkpoint. Throws "BrokenLink" for a link to nothing, "LinkedLog" for a log that is a link,
/// "Foreign", "Newer", DamagedRow, sqlite::Error and std::system_error.
sqlite::Connection openDatabaseFile(const fl::filesystem::upath& path);

/// Throws "BrokenLink" for a file that is a link to nothing, and "LinkedLog" for a log that is a
/// link. It needs no lock, so that a refusal can come before the lock file is made.
void refuseLinks(const fl::filesystem::upath& path);

/// Whether a log lies beside the file, as after a crash. Its commits then belong to the file.
bool hasLog(const fl::filesystem::upath& database);

/// The log of a database file, kept under a name of its own so that the file opens without it. The
/// caller holds the lock and has no connection open.
class SetAsideLog {
public:
    /// Renames the log to the first free one of "-wal.damaged", "-wal.damaged.2" and so on. Throws
    /// std::system_error, and the log then stays where it was.
    explicit SetAsideLog(const fl::filesystem::upath& database);

    const fl::filesystem::upath& path() const { return kept_; }
    /// Puts it back where it was; throws std::system_error.
    void putBack() const;

private:
    fl::filesystem::upath log_;
    fl::filesystem::upath kept_;
};

} // namespace qf::zero
