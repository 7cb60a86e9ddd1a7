#pragma once

#include "foundation/MainLoop.h"
#include "services/StorageObserver.h"
#include "services/StorageRoot.h"

#include <limits>

namespace alm {

class ChecksumCache;
class WatchedTree;

/// Observes a file storage, without a thread: the main loop polls it. The kernel queues an event
/// before the write returns, so a change is never missed by a processEvents that follows it.
///
/// Started or not, it keeps the storage's checksum cache alive. Safe from any thread.
class FileStorageObserver : public IStorageObserver, public utils::IEventSource {
public:
    static constexpr std::size_t noLimit = std::numeric_limits<std::size_t>::max();

    /// An observer that the main loop polls. Folders beyond `watchLimit` are scanned, as are those
    /// beyond the system's own limit.
    static std::shared_ptr<FileStorageObserver> create(StorageRoot root,
                                                       std::size_t watchLimit = noLimit);
    ~FileStorageObserver() override;

    void start() override;
    void stop() override;
    void processEvents() override;

private:
    FileStorageObserver(StorageRoot root, std::size_t watchLimit);

    /// The mutex must be held.
    SafeChangeList::Records takeRecords();

    const StorageRoot root_;
    const std::size_t watchLimit_;
    const std::shared_ptr<ChecksumCache> checksums_;
    std::mutex mutex_;
    /// Null while stopped.
    std::unique_ptr<WatchedTree> tree_;
};

} // namespace alm
