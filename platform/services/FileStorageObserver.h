#pragma once

#include "foundation/MainLoop.h"
#include "services/StorageHandler.h"
#include "services/StorageObserver.h"
#include "services/StorageRoot.h"

#include <chrono>
#include <limits>

namespace alm {

class ChecksumCache;
class WatchedTree;

/// Observes a file storage, without a thread: the main loop polls it. The kernel queues an event
/// before the write returns, so a change is never missed by a processEvents that follows it, in a
/// watched folder. A folder without a watch is scanned by processEvents a few times a second at
/// most, and always by catchUp.
///
/// Started or not, it keeps the storage's checksum cache alive. Safe from any thread.
class FileStorageObserver : public IStorageObserver,
                            public utils::IEventSource,
                            public std::enable_shared_from_this<FileStorageObserver> {
public:
    static constexpr std::size_t noLimit = std::numeric_limits<std::size_t>::max();
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// An observer that the main loop polls. Folders beyond `watchLimit` are scanned, as are those
    /// beyond the system's own limit. `clock` stands in for the steady clock, which paces the
    /// scans.
    static std::shared_ptr<FileStorageObserver>
    create(StorageRoot root, std::size_t watchLimit = noLimit, Clock clock = {});
    ~FileStorageObserver() override;

    /// The latest observer of that folder that is still alive; null when there is none.
    static std::shared_ptr<FileStorageObserver> find(const StorageRoot& root);
    /// Watches the writes to a file, at a relative address in UTF-8, by the kernel's events, which
    /// are queued before a write returns. It answers Unknown where they may not tell: in a folder
    /// without a watch, for a file with other names, after the observer has stopped or gone. It
    /// takes a file for being written from a write through that name until the writer closes it.
    std::unique_ptr<IStorageHandler::WriteWatch> watchWrites(const std::string& address);

    void start() override;
    void stop() override;
    void catchUp() override;
    std::optional<std::chrono::system_clock::time_point> getUnsettled() const override;
    void processEvents() override;

private:
    FileStorageObserver(StorageRoot root, std::size_t watchLimit, Clock clock);

    class WriteWatch;
    struct Watched {
        std::string address;
        IStorageHandler::WriteWatch::Answer answer;
    };

    /// Tells the write watches what the events named. The mutex must be held.
    void markWatched();
    void collect(bool scanUnwatched);
    /// The records, and those of them at which the disk holds no file now. The mutex must be held.
    std::pair<SafeChangeList::Records, SafeChangeList::Records> takeRecords(bool scanUnwatched);

    const StorageRoot root_;
    const std::size_t watchLimit_;
    const Clock clock_;
    const std::shared_ptr<ChecksumCache> checksums_;
    mutable std::mutex mutex_;
    /// Null while stopped.
    std::unique_ptr<WatchedTree> tree_;
    std::vector<std::weak_ptr<Watched>> watched_;
    /// When processEvents may scan the folders without a watch again.
    std::chrono::steady_clock::time_point nextScan_;
    /// Of the latest scan of the folders without a watch.
    std::optional<std::chrono::system_clock::time_point> unsettled_;
};

} // namespace alm
