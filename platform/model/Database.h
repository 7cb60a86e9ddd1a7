#pragma once

#include "foundation/Path.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qf::zero {

/// The file behind a model: rows of bytes under integer keys, changed in atomic batches.
///
/// One process has the file at a time, by a lock that dies with the process. Within the process
/// the newest Database on a path takes the file over and closes the older one.
///
/// Every failure is a user exception that names the file and says what to do. A file that is
/// refused (locked, damaged, foreign, newer, or shared: the file, its log or its lock file has
/// another name, as after a copy made with hard links) is left exactly as it was.
class Database {
public:
    using Key = std::uint64_t;

    struct Change {
        Key key;
        /// The new content; none removes the row.
        std::optional<std::string> row;
    };

    /// Opens the file, or creates it when there is none. Its folder must exist.
    explicit Database(const fl::filesystem::upath& path);
    ~Database();

    /// Calls `start`, visits every row in key order, and then calls `finish`; the bytes last until
    /// `visit` returns. A DamagedRow from `visit` or `finish` is reported as damage to the file.
    ///
    /// When the log that a crash left makes the file look damaged, the file is tried without it:
    /// the log is kept as "-wal.damaged" (or ".2" and so on after that), a warning with the id
    /// "LogSetAside" names both, and all three run once more from `start`, which must forget what
    /// was visited. Every durable write that returned is in the file itself; the others may be
    /// missing. When the file is damaged without the log too, the log is put back in its place,
    /// and that damage is thrown.
    void read(const std::function<void()>& start,
              const std::function<void(Key, std::string_view)>& visit,
              const std::function<void()>& finish);

    /// Writes all changes or, when it throws, none; a later write may succeed again. A durable
    /// write has reached the disk when the call returns. Any other survives the death of the
    /// process, but not necessarily that of the machine. Throws once the database is closed, and
    /// "Shared" once the file or its log has another name.
    void write(std::span<const Change> changes, bool durable);

    /// Throws "Moved" once the file is no longer where it was opened, and "Replaced" once another
    /// file is there, so that what the model holds from now on would be lost; "Shared" once the
    /// file or its log has another name, so that it would reach another project. Does nothing once
    /// the database is closed.
    void checkStillThere();

    /// Releases the file and its lock.
    void close() noexcept;

private:
    class Connection;
    std::shared_ptr<Connection> connection_;
};

} // namespace qf::zero
