#include "model/RowTable.h"

#include "foundation/Hash.h"
#include "model/Row.h"

#include <algorithm>

namespace qf::zero {

// The seal is the row with the key -1, which no element has.

/// A checkpoint waits for the disk. 16,000 commits of 30 rows took 40% longer with a log of at most
/// 1,000 pages.
constexpr int longLog = 4000;

void RowTable::create(sqlite::Connection& connection) {
    connection.execute(
        "CREATE TABLE element (key INTEGER PRIMARY KEY, checksum INTEGER, content BLOB);"
        "INSERT INTO element VALUES (-1, 0, NULL)");
}

RowTable::RowTable(sqlite::Connection& connection)
    : connection_(connection),
      begin_(connection, "BEGIN"),
      commit_(connection, "COMMIT"),
      selectChecksum_(connection, "SELECT checksum FROM element WHERE key = ?"),
      selectContent_(connection, "SELECT content FROM element WHERE key = ?"),
      put_(connection, "INSERT OR REPLACE INTO element VALUES (?, ?, ?)"),
      remove_(connection, "DELETE FROM element WHERE key = ?"),
      updateSeal_(connection, "INSERT OR REPLACE INTO element VALUES (-1, ?, NULL)"),
      seal_(sqlite::Statement(connection, "SELECT checksum FROM element WHERE key = -1")
                .queryNumber()),
      highestKey_(sqlite::Statement(connection, "SELECT max(key) FROM element WHERE key >= 0")
                      .queryNumber()) {
    connection_.countLogPages();
}

void RowTable::read(const std::function<void(Key, std::string_view)>& visit) {
    checkStructure();

    constexpr auto sealKey = static_cast<Key>(-1);
    bool sealed = false;
    std::uint64_t sum = 0;
    sqlite::Statement rows(connection_, "SELECT key, checksum, content FROM element ORDER BY key");
    rows.forEachRow([&] {
        const Key key = rows.number(0);
        if (key == sealKey) {
            sealed = true;
            return;
        }
        const auto checksum = rows.number(1);
        const auto content = rows.bytes(2);
        if (checksum != alm::stableHash(content, key))
            throw DamagedRow("row " + std::to_string(key) + " does not match its checksum");
        sum += checksum;
        visit(key, content);
    });
    if (!sealed || sum != seal_)
        throw DamagedRow("rows are missing or out of date");
}

// A scan reads past a damaged inner key or free list, which would then mislead a later write.
void RowTable::checkStructure() {
    sqlite::Statement check(connection_, "PRAGMA quick_check(1)");
    check.forEachRow([&] {
        if (check.bytes(0) != "ok")
            throw DamagedRow("its pages are inconsistent");
    });
}

// A lost or damaged log takes back what it holds, so a durable commit goes on into the file. When
// that fails, the commit cannot be taken out of the log, but the next write takes it back.
void RowTable::write(std::span<const Database::Change> changes, bool durable) {
    std::vector<Database::Change> undo;
    auto seal = seal_;
    try {
        begin_.run();
        for (const auto& change : unmade_)
            seal += apply(change);
        for (const auto& change : changes) {
            if (durable)
                undo.push_back(current(change.key));
            seal += apply(change);
        }
        updateSeal_.run(seal);
        commit_.run();
    } catch (...) {
        connection_.rollBack();
        throw;
    }
    seal_ = seal;
    unmade_.clear();
    if (!durable) {
        if (connection_.logPages() >= longLog)
            moveLogIntoFile();
        return;
    }
    try {
        connection_.checkpoint();
        startLogAfresh();
    } catch (...) {
        unmade_ = std::move(undo);
        throw;
    }
}

// Until a commit starts the log afresh, it holds pages that the file has in a later state. Cut
// short by damage after a crash, it would bring them back. Truncating the log instead took a third
// longer, as the disk then had to note the file's new size each time, and the log grew anew.
void RowTable::startLogAfresh() {
    updateSeal_.run(seal_);
}

void RowTable::moveLogIntoFile() noexcept {
    try {
        connection_.checkpoint();
        startLogAfresh();
    } catch (...) {
        // What the log holds stays there, and the next long log tries again.
    }
}

void RowTable::settle() noexcept {
    try {
        if (!unmade_.empty())
            write({}, false);
    } catch (...) {
        // The change that was reported as not made is then kept after all.
    }
}

Database::Change RowTable::current(Key key) {
    Database::Change row{key, std::nullopt};
    if (key <= highestKey_)
        selectContent_.forEachRow([&] { row.row = std::string(selectContent_.bytes(0)); }, key);
    return row;
}

std::uint64_t RowTable::apply(const Database::Change& change) {
    const auto before = change.key > highestKey_ ? 0 : selectChecksum_.queryNumber(change.key);
    if (!change.row) {
        remove_.run(change.key);
        return -before;
    }
    const auto after = alm::stableHash(*change.row, change.key);
    put_.run(change.key, after, std::string_view(*change.row));
    highestKey_ = std::max(highestKey_, change.key);
    return after - before;
}

} // namespace qf::zero
