#include "model/Database.h"

#include "foundation/Logger.h"
#include "foundation/MessageCatalog.h"
#include "foundation/Messages.h"
#include "foundation/Text.h"
#include "model/DatabaseFile.h"
#include "model/DatabaseLock.h"
#include "model/Row.h"
#include "model/RowTable.h"

#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <utility>

namespace qf::zero {

namespace {

using fl::filesystem::to_text;
using fl::filesystem::upath;
namespace database = alm::database;

constexpr alm::utils::Logger logger("Database");

/// Runs `action` and turns its failure into a message for the user. `Failure` is the message for
/// whatever is not the fault of the file's content.
template <class Failure>
void reportFailures(const upath& path, auto&& action) {
    try {
        action();
    } catch (const DamagedRow& damage) {
        alm::throwMessage<database::Damaged>(to_text(path), std::string(damage.what()));
    } catch (const sqlite::Error& error) {
        if (error.isBusy())
            alm::throwMessage<database::InUse>(to_text(path));
        if (error.isDamage())
            alm::throwMessage<database::Damaged>(to_text(path), std::string(error.what()));
        alm::throwMessage<Failure>(to_text(path), std::string(error.what()));
    } catch (const std::system_error& error) {
        alm::throwMessage<Failure>(to_text(path), error.code().message());
    }
}

/// The file that a path names, by device and inode; none when it names nothing.
std::optional<std::pair<dev_t, ino_t>> fileAt(const upath& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return std::pair(status.st_dev, status.st_ino);
}

/// Whether the file at `path` is a regular one that has another name as well, as a copy made with
/// hard links gives it. Links are not followed.
bool hasOtherName(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink > 1;
}

/// Throws "Shared" when a file of the database has another name: what one project records, the
/// project that has the other name would take for its own, and opening either would close or lock
/// out the other. Looked at before anything is locked or opened, so that nothing is changed. The
/// log of a deleted database is no file of it, since creating the database removes it.
void refuseShared(const upath& path) {
    const auto log = path.native() + "-wal";
    const auto lock = path.native() + ".lock";
    for (const auto& file : {path.native(), log, lock}) {
        if (file == log && !exists(symlink_status(path)))
            continue;
        if (hasOtherName(file))
            alm::throwMessage<database::Shared>(to_text(upath(file)));
    }
}

/// Runs `action` and returns the damage to the file that it finds. Any other failure is thrown.
std::exception_ptr damageFrom(auto&& action) {
    try {
        action();
        return nullptr;
    } catch (const DamagedRow&) {
        return std::current_exception();
    } catch (const sqlite::Error& error) {
        if (!error.isDamage())
            throw;
        return std::current_exception();
    }
}

/// Refusing a link leaves nothing behind, not even the lock file.
DatabaseLock lockUnlessLinked(const upath& path) {
    refuseLinks(path);
    return DatabaseLock(path);
}

/// The part of an open file that is opened anew without the log.
struct Rows {
    explicit Rows(const upath& path) : connection(openDatabaseFile(path)), table(connection) {}

    sqlite::Connection connection;
    RowTable table;
};

struct OpenFile {
    /// `openedAs` is the path by which the project finds the file again. Damage that the log of a
    /// crash may cause waits for `read`, which tries the file without that log.
    OpenFile(const upath& path, const upath& openedAs)
        : lock(lockUnlessLinked(path)), path_(path), crashLog_(hasLog(path)) {
        damage_ = damageFrom([&] { rows = std::make_unique<Rows>(path); });
        if (damage_ && !crashLog_)
            std::rethrow_exception(damage_);
        file = fileAt(openedAs);
    }

    /// Throws the damage that the opening found.
    Rows& open() {
        if (!rows)
            std::rethrow_exception(damage_);
        return *rows;
    }

    // Every durable commit that returned was moved into the file before it returned, so the log of
    // a crash holds none that the file lacks; the rest the next update works out again. A log that
    // leaves the file damaged can therefore be set aside. When the file is damaged without it as
    // well, the log is put back, and that damage is the file's own.
    void read(const std::function<void()>& start,
              const std::function<void(Database::Key, std::string_view)>& visit,
              const std::function<void()>& finish) {
        const auto readAll = [&] {
            start();
            rows->table.read(visit);
            finish();
        };
        auto damage = rows ? damageFrom(readAll) : damage_;
        if (damage && !std::exchange(crashLog_, false))
            std::rethrow_exception(damage);
        if (!damage)
            return;

        rows.reset();
        const auto log = setLogAside();
        try {
            rows = std::make_unique<Rows>(path_);
            readAll();
        } catch (...) {
            rows.reset();
            putBack(log);
            throw;
        }
        damage_ = nullptr;
        const database::LogSetAside notice(to_text(path_), to_text(log.path()));
        logger.warn("{0}: {1}", foundation::core::except::IMsgIDException::get_error_id(notice),
                    fl::i18n::to_string(fl::i18n::MessageCatalog::get_message(notice)));
    }

    /// From now on the log holds commits of this process.
    void wrote() { crashLog_ = false; }

    DatabaseLock lock;
    std::unique_ptr<Rows> rows;
    std::optional<std::pair<dev_t, ino_t>> file;

private:
    SetAsideLog setLogAside() const {
        try {
            return SetAsideLog(path_);
        } catch (const std::system_error& error) {
            alm::throwMessage<database::CannotOpen>(
                to_text(path_), "its log, which leaves it damaged, cannot be set aside (" +
                                    error.code().message() + ")");
        }
    }

    void putBack(const SetAsideLog& log) const {
        try {
            log.putBack();
        } catch (const std::system_error& error) {
            alm::throwMessage<database::CannotOpen>(
                to_text(path_),
                "it is damaged also without its log, which cannot be put back from '" +
                    log.path().string() + "' (" + error.code().message() + ")");
        }
    }

    const upath path_;
    bool crashLog_;
    std::exception_ptr damage_;
};

} // namespace

/// The open file of one Database, which another thread may close at any time to take it over.
class Database::Connection {
public:
    Connection(const upath& path, const upath& openedAs)
        : path_(path), openedAs_(openedAs), file_(std::make_unique<OpenFile>(path, openedAs)) {}

    /// Closes the connection that this process has to the file, if any, and makes a new one.
    static std::shared_ptr<Connection> takeOver(const upath& openedAs) {
        static std::mutex mutex;
        static std::vector<std::weak_ptr<Connection>> connections;

        const auto path = weakly_canonical(openedAs);
        refuseShared(path);
        const std::lock_guard lock(mutex);
        std::erase_if(connections, [](const auto& entry) { return entry.expired(); });
        for (const auto& entry : connections) {
            if (const auto older = entry.lock(); older && older->holds(path))
                older->close();
        }
        auto connection = std::make_shared<Connection>(path, openedAs);
        connections.push_back(connection);
        return connection;
    }

    template <class Failure>
    void use(auto&& action) {
        const std::lock_guard lock(mutex_);
        if (!file_)
            alm::throwMessage<database::Closed>(to_text(path_));
        if (file_->lock.isInherited())
            alm::throwMessage<database::InUse>(to_text(path_));
        reportFailures<Failure>(path_, [&] { action(*file_); });
        // The file has proved sound.
        file_->open().connection.setCheckpointOnClose(true);
    }

    /// Whether what is written reaches the file that a reopened project finds. Once the file is
    /// deleted or moved away, it would be lost.
    void checkStillThere(const OpenFile& file) const {
        const auto now = fileAt(openedAs_);
        if (!file.file || !now)
            alm::throwMessage<database::Moved>(to_text(openedAs_));
        if (now != file.file)
            alm::throwMessage<database::Replaced>(to_text(openedAs_));
        checkNotShared();
    }

    /// Whether what is written would reach another project too, through a link made since the
    /// opening. Any write would: the log is written in place as well.
    void checkNotShared() const {
        if (const auto name = sharedName())
            alm::throwMessage<database::Shared>(to_text(upath(*name)));
    }

    void checkStillThere() {
        const std::lock_guard lock(mutex_);
        if (file_)
            checkStillThere(*file_);
    }

    void close() noexcept {
        const std::lock_guard lock(mutex_);
        // Closing in a child of fork() would remove the log that the parent is still writing.
        if (file_ && file_->lock.isInherited())
            static_cast<void>(file_.release());
        // Nor does a file that another project has as well get anything more: the log stays, as
        // after a crash, and a write that was taken back may then be kept after all.
        if (file_ && file_->rows) {
            if (sharedName())
                file_->rows->connection.setCheckpointOnClose(false);
            else
                file_->rows->table.settle();
        }
        file_.reset();
    }

private:
    /// The name of the file or of its log, when it has another one.
    std::optional<std::string> sharedName() const {
        for (auto name : {path_.native(), path_.native() + "-wal"}) {
            if (hasOtherName(name))
                return name;
        }
        return std::nullopt;
    }

    // By name too: the folder may have been deleted and made anew, and the lock file with it.
    bool holds(const upath& path) {
        const std::lock_guard lock(mutex_);
        return file_ && (path == path_ || file_->lock.guards(path));
    }

    const upath path_;
    const upath openedAs_;
    std::mutex mutex_;
    std::unique_ptr<OpenFile> file_;
};

Database::Database(const upath& path) {
    reportFailures<database::CannotOpen>(
        path, [&] { connection_ = Connection::takeOver(absolute(path)); });
}

Database::~Database() {
    close();
}

void Database::read(const std::function<void()>& start,
                    const std::function<void(Key, std::string_view)>& visit,
                    const std::function<void()>& finish) {
    connection_->use<database::CannotOpen>(
        [&](OpenFile& file) { file.read(start, visit, finish); });
}

void Database::write(std::span<const Change> changes, bool durable) {
    connection_->use<database::CannotWrite>([&](OpenFile& file) {
        if (durable)
            connection_->checkStillThere(file);
        else
            connection_->checkNotShared();
        auto& rows = file.open();
        file.wrote();
        rows.table.write(changes, durable);
    });
}

void Database::checkStillThere() {
    connection_->checkStillThere();
}

void Database::close() noexcept {
    connection_->close();
}

} // namespace qf::zero
