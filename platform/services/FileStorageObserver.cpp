#include "services/FileStorageObserver.h"

#include "foundation/Text.h"
#include "services/ChecksumCache.h"
#include "services/WatchedTree.h"

namespace alm {

namespace {

// A host that polls before each of its calls would otherwise scan on each: with 2,000 folders
// without a watch, that took 80 ms a call. So the scans come at most four times a second, and take
// at most a fifth of the time, however large the unwatched part.
constexpr std::chrono::milliseconds minScanInterval{250};
constexpr int intervalPerScanTime = 4;

} // namespace

std::shared_ptr<FileStorageObserver>
FileStorageObserver::create(StorageRoot root, std::size_t watchLimit, Clock clock) {
    if (!clock)
        clock = &std::chrono::steady_clock::now;
    std::shared_ptr<FileStorageObserver> observer(
        new FileStorageObserver(std::move(root), watchLimit, std::move(clock)));
    utils::MainLoop::addEventSource(observer);
    return observer;
}

FileStorageObserver::FileStorageObserver(StorageRoot root, std::size_t watchLimit, Clock clock)
    : root_(std::move(root)),
      watchLimit_(watchLimit),
      clock_(std::move(clock)),
      checksums_(ChecksumCache::acquire(root_)) {}

FileStorageObserver::~FileStorageObserver() {
    FileStorageObserver::stop();
}

void FileStorageObserver::start() {
    const std::lock_guard lock(mutex_);
    if (!tree_) {
        tree_ = std::make_unique<WatchedTree>(root_, watchLimit_);
        nextScan_ = clock_() + minScanInterval;
    }
}

void FileStorageObserver::stop() {
    const std::lock_guard lock(mutex_);
    // The writes that are still queued must not leave their checksums in the saved cache.
    takeRecords(false);
    tree_.reset();
}

void FileStorageObserver::catchUp() {
    collect(true);
}

void FileStorageObserver::processEvents() {
    collect(false);
}

void FileStorageObserver::collect(bool scanUnwatched) {
    std::unique_lock lock(mutex_);
    auto [records, gone] = takeRecords(scanUnwatched || clock_() >= nextScan_);
    lock.unlock();
    if (!records.empty())
        getChangeList().add(std::move(records), gone);
}

std::pair<SafeChangeList::Records, SafeChangeList::Records>
FileStorageObserver::takeRecords(bool scanUnwatched) {
    if (!tree_)
        return {};
    const auto begin = scanUnwatched ? clock_() : std::chrono::steady_clock::time_point();
    const auto changes = tree_->takeChanges(checksums_->takeMisses(), scanUnwatched);
    if (scanUnwatched) {
        const auto end = clock_();
        nextScan_ = end + std::max<std::chrono::steady_clock::duration>(
                              minScanInterval, intervalPerScanTime * (end - begin));
    }
    // A stamp can miss a write: the file's times are set when a long write begins.
    for (const auto& address : changes.written)
        checksums_->forget(address);

    const auto toRecords = [](const std::set<std::string>& addresses) {
        SafeChangeList::Records records;
        records.reserve(addresses.size());
        for (const auto& address : addresses)
            records.push_back(fl::i18n::to_ustring(address));
        return records;
    };
    return {toRecords(changes.records), toRecords(changes.gone)};
}

} // namespace alm
