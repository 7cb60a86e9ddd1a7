/*
 * Does the bare work behind a first scan and a reopening with plain SQLite, JSON parsing and
 * system calls, as a yardstick for the service's times. scanFloor stores a padded digest once per
 * counted row, and reopenFloor reads that table back, so it needs a database that scanFloor has
 * filled. Both go through Connection, which turns SQLite's error codes into exceptions.
 */
#include "Floors.h"

#include "foundation/Digest.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>

namespace alm::bench {

namespace {

// The padded digest, the bound blob and the string read back use this same length.
constexpr std::size_t rowSize = 96;

// Owns the database handle. Statements have to be gone before their Connection is, because
// sqlite3_close refuses to close while one is left; callers get this by declaring the connection
// first.
class Connection {
public:
    using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

    explicit Connection(const fl::filesystem::upath& path) {
        check(sqlite3_open(path.c_str(), &connection_));
        // With a write-ahead log and NORMAL, a commit does not wait for the disk, which keeps one
        // transaction per file cheap.
        check(sqlite3_exec(connection_,
                           "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                           "CREATE TABLE IF NOT EXISTS rows(key INTEGER PRIMARY KEY, data BLOB)",
                           nullptr, nullptr, nullptr));
    }
    Connection(const Connection&) = delete;
    ~Connection() { sqlite3_close(connection_); }

    Statement prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(connection_, sql, -1, &statement, nullptr));
        return {statement, sqlite3_finalize};
    }
    // The error of a failed step is not lost, since sqlite3_reset returns it again. The reset also
    // readies the statement for its next run and keeps its bindings.
    void run(const Statement& statement) {
        sqlite3_step(statement.get());
        check(sqlite3_reset(statement.get()));
    }

private:
    void check(int result) {
        if (result != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(connection_));
    }

    sqlite3* connection_ = nullptr;
};

std::string readFile(const fl::filesystem::upath& path) {
    std::string content;
    const int file = open(path.c_str(), O_RDONLY);
    char block[16384];
    for (ssize_t size; (size = read(file, block, sizeof block)) > 0;)
        content.append(block, size);
    close(file);
    return content;
}

// An element counts twice, for itself and its containment, and once more for each trace. A
// generated model gives 3 + 50 * 2 + 20 + 2 = 125 rows.
std::size_t countRows(std::string_view address, const std::string& content) {
    if (address.ends_with(".txt"))
        return 1;
    // The file, and for a model or library its diagram with the containment of that.
    std::size_t rows = address.ends_with(".model") || address.ends_with(".library") ? 3 : 1;
    const auto document = nlohmann::json::parse(content);
    for (const auto& element : document["elements"]) {
        rows += 2 + (element.contains("traces") ? element["traces"].size() : 0);
        // A block that uses a library block has one more link, to that.
        rows += element.contains("library") ? 1 : 0;
    }
    return rows;
}

} // namespace

void scanFloor(const ReferenceProject& project, const fl::filesystem::upath& database) {
    Connection connection(database);
    const auto begin = connection.prepare("BEGIN");
    const auto insert = connection.prepare("INSERT INTO rows(data) VALUES(?)");
    const auto commit = connection.prepare("COMMIT");
    foundation::crypto::Sha512 digest;
    for (const auto& address : project.files()) {
        const auto content = readFile(project.root() / address);
        auto row = digest.update(content).finish();
        row.resize(rowSize);
        connection.run(begin);
        // SQLITE_STATIC makes SQLite keep the pointer and not a copy, so the row has to outlive
        // the inserts below. One binding serves them all.
        sqlite3_bind_blob(insert.get(), 1, row.data(), rowSize, SQLITE_STATIC);
        for (auto rows = countRows(address, content); rows > 0; --rows)
            connection.run(insert);
        connection.run(commit);
    }
}

std::size_t reopenFloor(const ReferenceProject& project, const fl::filesystem::upath& database) {
    Connection connection(database);
    const auto select = connection.prepare("SELECT key, data FROM rows");
    std::unordered_map<std::int64_t, std::string> rows;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        // SQLite's pointer is valid only until the next step, so the bytes are copied, by length
        // because a blob has no terminator.
        rows.try_emplace(sqlite3_column_int64(select.get(), 0),
                         static_cast<const char*>(sqlite3_column_blob(select.get(), 1)), rowSize);
    }
    for (const auto& address : project.files()) {
        struct stat status;
        if (stat((project.root().native() + '/' + address).c_str(), &status) != 0)
            throw std::system_error(errno, std::generic_category(), address);
    }
    return rows.size();
}

} // namespace alm::bench
