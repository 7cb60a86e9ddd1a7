#pragma once

#include "model/Database.h"
#include "model/Sqlite.h"

#include <vector>

namespace qf::zero {

/// The one table of a database file.
///
/// SQLite notices damage to its own structures, but not to content. So every row has a checksum
/// over its key and content, and a seal row holds the sum of all checksums, which gives away a row
/// that is missing or has gone back to an earlier state.
///
/// Throws DamagedRow and sqlite::Error. For one thread at a time.
class RowTable {
public:
    using Key = Database::Key;

    static void create(sqlite::Connection& connection);

    /// The connection must outlive the table.
    explicit RowTable(sqlite::Connection& connection);

    /// Only a call that returns vouches for the rows it visited being complete.
    void read(const std::function<void(Key, std::string_view)>& visit);
    /// One transaction: all changes or none. A durable one is in the file, and not only in the
    /// log, when the call returns.
    void write(std::span<const Database::Change> changes, bool durable);
    /// Takes back what a failed write left in the log, as far as the disk allows.
    void settle() noexcept;

private:
    void checkStructure();
    void startLogAfresh();
    /// For a log that has grown long with commits that were not durable; a failure leaves it so.
    void moveLogIntoFile() noexcept;
    /// The row as it is now in the transaction; none when there is no row.
    Database::Change current(Key key);
    /// Returns what the change adds to the sum of the checksums.
    std::uint64_t apply(const Database::Change& change);

    sqlite::Connection& connection_;
    sqlite::Statement begin_;
    sqlite::Statement commit_;
    sqlite::Statement selectChecksum_;
    sqlite::Statement selectContent_;
    sqlite::Statement put_;
    sqlite::Statement remove_;
    sqlite::Statement updateSeal_;
    std::uint64_t seal_;
    /// No row has a higher key, so adding one needs no look-up.
    Key highestKey_;
    /// Restores the rows of a durable write that was committed to the log but failed to reach the
    /// file, and so was reported as not made. The next write goes through it first.
    std::vector<Database::Change> unmade_;
};

} // namespace qf::zero
