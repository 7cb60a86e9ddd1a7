#include "services/FileStorageObserver.h"

#include "foundation/Text.h"
#include "services/ChecksumCache.h"
#include "services/WatchedTree.h"

namespace alm {

std::shared_ptr<FileStorageObserver> FileStorageObserver::create(StorageRoot root,
                                                                 std::size_t watchLimit) {
    std::shared_ptr<FileStorageObserver> observer(
        new FileStorageObserver(std::move(root), watchLimit));
    utils::MainLoop::addEventSource(observer);
    return observer;
}

FileStorageObserver::FileStorageObserver(StorageRoot root, std::size_t watchLimit)
    : root_(std::move(root)), watchLimit_(watchLimit), checksums_(ChecksumCache::acquire(root_)) {}

FileStorageObserver::~FileStorageObserver() {
    FileStorageObserver::stop();
}

void FileStorageObserver::start() {
    const std::lock_guard lock(mutex_);
    if (!tree_)
        tree_ = std::make_unique<WatchedTree>(root_, watchLimit_);
}

void FileStorageObserver::stop() {
    const std::lock_guard lock(mutex_);
    // The writes that are still queued must not leave their checksums in the saved cache.
    takeRecords();
    tree_.reset();
}

void FileStorageObserver::processEvents() {
    std::unique_lock lock(mutex_);
    auto records = takeRecords();
    lock.unlock();
    getChangeList().add(std::move(records));
}

SafeChangeList::Records FileStorageObserver::takeRecords() {
    if (!tree_)
        return {};
    const auto changes = tree_->takeChanges(checksums_->takeMisses());
    // A stamp can miss a write: the file's times are set when a long write begins.
    for (const auto& address : changes.written)
        checksums_->forget(address);

    SafeChangeList::Records records;
    records.reserve(changes.records.size());
    for (const auto& record : changes.records)
        records.push_back(fl::i18n::to_ustring(record));
    return records;
}

} // namespace alm
