#pragma once

#include "foundation/Path.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

/// Owners for SQLite's handles, with its result codes turned into exceptions.
namespace qf::zero::sqlite {

class Error : public std::runtime_error {
public:
    /// The latest failure of the connection.
    explicit Error(sqlite3* connection);

    /// Whether the fault lies in the file's content, rather than in the disk or in permissions.
    bool isDamage() const;
    bool isBusy() const;

private:
    int code_;
};

struct Release {
    void operator()(sqlite3* connection) const;
    void operator()(sqlite3_stmt* statement) const;
};

/// A connection to an existing file, in exclusive locking mode. For one thread at a time.
class Connection {
public:
    explicit Connection(const fl::filesystem::upath& path);

    sqlite3* handle() const { return handle_.get(); }

    void execute(const std::string& statements);
    /// Rolls the transaction back, unless SQLite has done so already.
    void rollBack() noexcept;
    /// Whether closing moves the log's content into the file.
    void setCheckpointOnClose(bool checkpoint) noexcept;
    /// Moves the log's content into the file and waits for the disk; the next commit starts the
    /// log afresh. After a failure the log still holds all of it.
    void checkpoint();
    /// Counts the pages that each commit leaves in the log, in place of SQLite's own checkpoints:
    /// those leave a full log behind, which, cut short by damage after a crash, would bring back
    /// older pages over newer ones in the file. From then on only `checkpoint` and closing move the
    /// log into the file.
    void countLogPages() noexcept;
    /// The pages in the log after the latest commit; 0 until countLogPages.
    int logPages() const { return *logPages_; }

private:
    /// Apart, so that its address stays when the connection moves.
    std::unique_ptr<int> logPages_ = std::make_unique<int>(0);
    std::unique_ptr<sqlite3, Release> handle_;
};

/// A prepared statement. It must not outlive its connection.
class Statement {
public:
    Statement(Connection& connection, const char* text);

    /// Runs a statement that has no result.
    void run(const auto&... parameters) {
        forEachRow([] {}, parameters...);
    }
    /// The first column of a result of at most one row; 0 when there is no row.
    std::uint64_t queryNumber(const auto&... parameters) {
        std::uint64_t result = 0;
        forEachRow([&] { result = number(0); }, parameters...);
        return result;
    }
    /// `visit` reads each row through `number` and `bytes`.
    void forEachRow(auto&& visit, const auto&... parameters) {
        const ResetOnExit reset{handle_.get()};
        [[maybe_unused]] int position = 0;
        (bind(++position, parameters), ...);
        while (step())
            visit();
    }

    std::uint64_t number(int column) const;
    std::string_view bytes(int column) const;

private:
    struct ResetOnExit {
        sqlite3_stmt* statement;
        ~ResetOnExit();
    };

    void bind(int position, std::uint64_t number);
    void bind(int position, std::string_view bytes);
    bool step();
    void check(int result) const;

    std::unique_ptr<sqlite3_stmt, Release> handle_;
};

} // namespace qf::zero::sqlite
