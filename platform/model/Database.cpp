#include "model/Database.h"

#include "foundation/Messages.h"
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

struct OpenFile {
    /// `openedAs` is the path by which the project finds the file again.
    OpenFile(const upath& path, const upath& openedAs)
        : lock(path),
          connection(openDatabaseFile(path)),
          table(connection),
          file(fileAt(openedAs)) {}

    DatabaseLock lock;
    sqlite::Connection connection;
    RowTable table;
    std::optional<std::pair<dev_t, ino_t>> file;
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
        file_->connection.setCheckpointOnClose(true);
    }

    /// Whether what is written reaches the file that a reopened project finds. Once the file is
    /// deleted or moved away, it would be lost.
    void checkStillThere(const OpenFile& file) const {
        if (!file.file || fileAt(openedAs_) != file.file)
            alm::throwMessage<database::Moved>(to_text(openedAs_));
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
        if (file_)
            file_->table.settle();
        file_.reset();
    }

private:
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

void Database::read(const std::function<void(Key, std::string_view)>& visit,
                    const std::function<void()>& finish) {
    connection_->use<database::CannotOpen>([&](OpenFile& file) {
        file.table.read(visit);
        finish();
    });
}

void Database::write(std::span<const Change> changes, bool durable) {
    connection_->use<database::CannotWrite>([&](OpenFile& file) {
        if (durable)
            connection_->checkStillThere(file);
        file.table.write(changes, durable);
    });
}

void Database::checkStillThere() {
    connection_->checkStillThere();
}

void Database::close() noexcept {
    connection_->close();
}

} // namespace qf::zero
