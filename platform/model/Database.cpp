#include "model/Database.h"

#include "foundation/Messages.h"
#include "model/DatabaseFile.h"
#include "model/DatabaseLock.h"
#include "model/Row.h"
#include "model/RowTable.h"

#include <mutex>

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

struct OpenFile {
    explicit OpenFile(const upath& path)
        : lock(path), connection(openDatabaseFile(path)), table(connection) {}

    DatabaseLock lock;
    sqlite::Connection connection;
    RowTable table;
};

} // namespace

/// The open file of one Database, which another thread may close at any time to take it over.
class Database::Connection {
public:
    explicit Connection(const upath& path) : path_(path), file_(std::make_unique<OpenFile>(path)) {}

    /// Closes the connection that this process has to the file, if any, and makes a new one.
    static std::shared_ptr<Connection> takeOver(const upath& path) {
        static std::mutex mutex;
        static std::vector<std::weak_ptr<Connection>> connections;

        const std::lock_guard lock(mutex);
        std::erase_if(connections, [](const auto& entry) { return entry.expired(); });
        for (const auto& entry : connections) {
            if (const auto older = entry.lock(); older && older->holds(path))
                older->close();
        }
        auto connection = std::make_shared<Connection>(path);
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
        reportFailures<Failure>(path_, [&] { action(file_->table); });
        // The file has proved sound.
        file_->connection.setCheckpointOnClose(true);
    }

    void close() noexcept {
        const std::lock_guard lock(mutex_);
        // Closing in a child of fork() would remove the log that the parent is still writing.
        if (file_ && file_->lock.isInherited())
            static_cast<void>(file_.release());
        file_.reset();
    }

private:
    // By name too: the folder may have been deleted and made anew, and the lock file with it.
    bool holds(const upath& path) {
        const std::lock_guard lock(mutex_);
        return file_ && (path == path_ || file_->lock.guards(path));
    }

    const upath path_;
    std::mutex mutex_;
    std::unique_ptr<OpenFile> file_;
};

Database::Database(const upath& path) {
    reportFailures<database::CannotOpen>(
        path, [&] { connection_ = Connection::takeOver(weakly_canonical(absolute(path))); });
}

Database::~Database() {
    close();
}

void Database::read(const std::function<void(Key, std::string_view)>& visit,
                    const std::function<void()>& finish) {
    connection_->use<database::CannotOpen>([&](RowTable& table) {
        table.read(visit);
        finish();
    });
}

void Database::write(std::span<const Change> changes, bool durable) {
    connection_->use<database::CannotWrite>(
        [&](RowTable& table) { table.write(changes, durable); });
}

void Database::close() noexcept {
    connection_->close();
}

} // namespace qf::zero
