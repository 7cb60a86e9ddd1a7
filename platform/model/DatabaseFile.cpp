#include "model/DatabaseFile.h"

#include "foundation/File.h"
#include "foundation/Messages.h"
#include "model/Row.h"
#include "model/RowTable.h"

#include <boost/endian/conversion.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <fstream>

namespace qf::zero {

namespace {

namespace fs = std::filesystem;
using fl::filesystem::to_text;
using namespace std::string_view_literals;

constexpr std::uint32_t applicationId = 0x414c4d47; // "ALMG"
/// Covers the table and the layout of every row. Raise it with any change to either.
constexpr std::uint32_t formatVersion = 1;
constexpr std::size_t pageSize = 4096;

fs::path logPath(const fs::path& database) {
    return database.native() + "-wal";
}

[[noreturn]] void throwSystemError() {
    throw std::system_error(errno, std::generic_category());
}

void removeWithLogs(const fs::path& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(path.native() + suffix);
}

// Some file systems cannot sync a folder, and that is no reason to refuse them.
void syncFolder(const fs::path& path) {
    const fl::filesystem::FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.get());
}

void writeEmptyDatabase(const fs::path& path) {
    if (!std::ofstream(path))
        throwSystemError();
    sqlite::Connection connection(path);
    connection.execute("PRAGMA page_size = " + std::to_string(pageSize));
    connection.execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
    connection.execute("PRAGMA application_id = " + std::to_string(applicationId));
    connection.execute("PRAGMA user_version = " + std::to_string(formatVersion));
    RowTable::create(connection);
    // The last write syncs the whole file.
    connection.execute("PRAGMA synchronous = FULL; PRAGMA journal_mode = WAL");
}

// The file appears complete or not at all, so an incomplete one is always damage.
void create(const fs::path& path) {
    const fs::path draft = path.native() + ".new";
    removeWithLogs(draft);
    // The log of a deleted database would be replayed into the new one.
    removeWithLogs(path);
    writeEmptyDatabase(draft);
    fs::rename(draft, path);
    syncFolder(path.parent_path());
}

// Reads the header by hand: SQLite would recover another program's file just by looking at it.
void checkHeader(const fs::path& path) {
    constexpr auto magic = "SQLite format 3\0"sv;
    constexpr std::size_t applicationIdOffset = 68;

    if (!fs::is_regular_file(path))
        alm::throwMessage<alm::database::Foreign>(to_text(path));
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file)
        throwSystemError();
    std::array<char, 100> buffer;
    file.read(buffer.data(), buffer.size());
    const std::string_view header(buffer.data(), static_cast<std::size_t>(file.gcount()));

    if (!magic.starts_with(header.substr(0, magic.size())))
        alm::throwMessage<alm::database::Foreign>(to_text(path));
    if (header.size() < buffer.size())
        throw DamagedRow("it is cut short");
    const auto* id = reinterpret_cast<const unsigned char*>(&header[applicationIdOffset]);
    if (boost::endian::load_big_u32(id) != applicationId)
        alm::throwMessage<alm::database::Foreign>(to_text(path));
}

// Asks SQLite, since the latest header may be in the log.
void checkVersion(sqlite::Connection& connection, const fs::path& path) {
    const auto version = sqlite::Statement(connection, "PRAGMA user_version").queryNumber();
    if (version > formatVersion)
        alm::throwMessage<alm::database::Newer>(to_text(path));
    if (version != formatVersion)
        throw DamagedRow("it has no format version");
}

} // namespace

// A link leads elsewhere, where the next writer would make a file that the project cannot vouch
// for, so what it leads to is left alone.
void refuseLinks(const fs::path& path) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path)) && !fs::exists(fs::status(path, error))) {
        alm::throwMessage<alm::database::BrokenLink>(to_text(path),
                                                     to_text(fs::read_symlink(path)));
    }
    if (const auto log = logPath(path); fs::is_symlink(fs::symlink_status(log)))
        alm::throwMessage<alm::database::LinkedLog>(to_text(log));
}

sqlite::Connection openDatabaseFile(const fs::path& path) {
    if (!fs::exists(fs::symlink_status(path)))
        create(path);
    refuseLinks(path);
    checkHeader(path);
    // An interrupted checkpoint may leave part of a page, but then the log has all of it.
    const bool logged = hasLog(path);
    if (!logged && fs::file_size(path) % pageSize != 0)
        throw DamagedRow("it is cut short");

    sqlite::Connection connection(path);
    // Without a log there is nothing to move, and the checkpoint only removes the empty new one.
    connection.setCheckpointOnClose(!logged);
    checkVersion(connection, path);
    // A commit waits for the disk only in the checkpoint that ends a durable one, which syncs the
    // log before it writes the file, and then the file. A sync at the commit would be a third.
    connection.execute("PRAGMA synchronous = NORMAL");
    return connection;
}

bool hasLog(const fs::path& database) {
    return fs::exists(fs::symlink_status(logPath(database)));
}

SetAsideLog::SetAsideLog(const fs::path& database) : log_(logPath(database)) {
    const auto name = [&](int number) {
        return log_.native() + ".damaged" + (number > 1 ? "." + std::to_string(number) : "");
    };
    kept_ = name(1);
    for (int number = 2; fs::exists(fs::symlink_status(kept_)); ++number)
        kept_ = name(number);
    fs::rename(log_, kept_);
    // Brought back by a crash, the log would be replayed over commits that are made without it.
    syncFolder(log_.parent_path());
}

void SetAsideLog::putBack() const {
    fs::rename(kept_, log_);
}

} // namespace qf::zero
