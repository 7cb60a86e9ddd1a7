/*
 * Wraps SQLite's connection and statement handles so that they are released on every path and
 * failures become exceptions. A statement is prepared once and then run repeatedly: parameters are
 * bound, rows are stepped through, and a guard resets it at the end. Error takes its message and
 * code from the connection, so it has to be built before another call on that connection replaces
 * them.
 */
#include "model/Sqlite.h"

#include <sqlite3.h>

namespace qf::zero::sqlite {

Error::Error(sqlite3* connection)
    : std::runtime_error(sqlite3_errmsg(connection)), code_(sqlite3_errcode(connection)) {}

bool Error::isDamage() const {
    // The statements are fixed, so a plain error means that the table is not what it was.
    return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB || code_ == SQLITE_ERROR;
}

bool Error::isBusy() const {
    return code_ == SQLITE_BUSY;
}

void Release::operator()(sqlite3* connection) const {
    sqlite3_close(connection);
}

void Release::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

Connection::Connection(const fl::filesystem::upath& path) {
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &opened,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands out a connection even when opening fails. Owning it before the check
    // gets it closed, and keeps it open while Error reads its message.
    handle_.reset(opened);
    if (result != SQLITE_OK)
        throw Error(opened);
    // Keeps the log's index in memory, and spares every commit the calls that lock the file.
    execute("PRAGMA locking_mode = EXCLUSIVE");
}

void Connection::execute(const std::string& statements) {
    if (sqlite3_exec(handle(), statements.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Error(handle());
}

void Connection::rollBack() noexcept {
    // SQLite leaves autocommit mode only inside a transaction. Some failures, such as a full disk,
    // may already have ended it, and a second ROLLBACK would be an error.
    if (!sqlite3_get_autocommit(handle()))
        sqlite3_exec(handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Connection::setCheckpointOnClose(bool checkpoint) noexcept {
    // The option switches the checkpoint off, hence the inverted value.
    sqlite3_db_config(handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, checkpoint ? 0 : 1, nullptr);
}

void Connection::checkpoint() {
    if (sqlite3_wal_checkpoint_v2(handle(), nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr) !=
        SQLITE_OK)
        throw Error(handle());
}

void Connection::countLogPages() noexcept {
    const auto afterCommit = [](void* count, sqlite3*, const char*, int logged) {
        *static_cast<int*>(count) = logged;
        return SQLITE_OK;
    };
    sqlite3_wal_hook(handle(), afterCommit, logPages_.get());
}

Statement::Statement(Connection& connection, const char* text) {
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(connection.handle(), text, -1, &prepared, nullptr) != SQLITE_OK)
        throw Error(connection.handle());
    handle_.reset(prepared);
}

std::uint64_t Statement::number(int column) const {
    return static_cast<std::uint64_t>(sqlite3_column_int64(handle_.get(), column));
}

std::string_view Statement::bytes(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(handle_.get(), column));
    // Valid only until the statement steps or resets, so a visitor must copy what it keeps. A NULL
    // column gives an empty view.
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(handle_.get(), column))};
}

Statement::ResetOnExit::~ResetOnExit() {
    // The result is ignored because it only repeats the failure of the last step, which has been
    // thrown already.
    sqlite3_reset(statement);
}

void Statement::bind(int position, std::uint64_t number) {
    check(sqlite3_bind_int64(handle_.get(), position, static_cast<sqlite3_int64>(number)));
}

void Statement::bind(int position, std::string_view bytes) {
    // SQLite keeps the pointer and makes no copy, so the bytes must stay unchanged until the run
    // is over.
    check(sqlite3_bind_blob64(handle_.get(), position, bytes.data(), bytes.size(), SQLITE_STATIC));
}

bool Statement::step() {
    const int result = sqlite3_step(handle_.get());
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        check(result);
    return result == SQLITE_ROW;
}

void Statement::check(int result) const {
    if (result != SQLITE_OK)
        throw Error(sqlite3_db_handle(handle_.get()));
}

} // namespace qf::zero::sqlite
