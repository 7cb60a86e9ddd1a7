#pragma once

#include "foundation/MainLoop.h"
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
class FileStorageObserver : public IStorageObserver, public utils::IEventSource {
public:
    static constexpr std::size_t noLimit = std::numeric_limits<std::size_t>::max();
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// An observer that the main loop polls. Folders beyond `watchLimit` are scanned, as are those
    /// beyond the system's own limit. `clock` stands in for the steady clock, which paces the
    /// scans.
    static std::shared_ptr<FileStorageObserver>
    create(StorageRoot root, std::size_t watchLimit = noLimit, Clock clock = {});
    ~FileStorageObserver() override;

    void start() override;
    void stop() override;
    void catchUp() override;
    void processEvents() override;

private:
    FileStorageObserver(StorageRoot root, std::size_t watchLimit, Clock clock);

    void collect(bool scanUnwatched);
    /// The records, and those of them at which the disk holds no file now. The mutex must be held.
    std::pair<SafeChangeList::Records, SafeChangeList::Records> takeRecords(bool scanUnwatched);

    const StorageRoot root_;
    const std::size_t watchLimit_;
    const Clock clock_;
    const std::shared_ptr<ChecksumCache> checksums_;
    std::mutex mutex_;
    /// Null while stopped.
    std::unique_ptr<WatchedTree> tree_;
    /// When processEvents may scan the folders without a watch again.
    std::chrono::steady_clock::time_point nextScan_;
};

} // namespace alm
