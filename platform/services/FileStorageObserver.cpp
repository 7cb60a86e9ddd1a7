#include "services/FileStorageObserver.h"

#include "foundation/Text.h"
#include "services/ChecksumCache.h"
#include "services/FolderRegistry.h"
#include "services/WatchedTree.h"

namespace alm {

namespace {

using Answer = IStorageHandler::WriteWatch::Answer;

/// Whether what the events named takes in the file: the file itself, or a folder above it.
bool coversFile(const std::set<std::string>& named, const std::string& address) {
    if (named.contains(address))
        return true;
    for (auto end = address.find('/'); end != address.npos; end = address.find('/', end + 1)) {
        if (named.contains(address.substr(0, end + 1)))
            return true;
    }
    return named.contains("");
}

// A host that polls before each of its calls would otherwise scan on each: with 2,000 folders
// without a watch, that took 80 ms a call. So the scans come at most four times a second, and take
// at most a fifth of the time, however large the unwatched part.
constexpr std::chrono::milliseconds minScanInterval{250};
constexpr int intervalPerScanTime = 4;

} // namespace

class FileStorageObserver::WriteWatch : public IStorageHandler::WriteWatch {
public:
    WriteWatch(std::weak_ptr<FileStorageObserver> observer, std::shared_ptr<Watched> watched)
        : observer_(std::move(observer)), watched_(std::move(watched)) {}

    Answer ask() override {
        const auto observer = observer_.lock();
        if (!observer)
            return Answer::Unknown;
        std::unique_lock lock(observer->mutex_);
        if (observer->tree_) {
            observer->tree_->takeEvents();
            observer->markWatched();
            if (!observer->tree_->isWatched(watched_->address) &&
                watched_->answer == Answer::NotWritten)
                watched_->answer = Answer::Unknown;
        }
        const Answer answer = watched_->answer;
        lock.unlock();
        // An event names only the link that was written through.
        if (answer == Answer::NotWritten &&
            observer->root_.inspect(watched_->address).hasOtherNames)
            return Answer::Unknown;
        return answer;
    }

    bool isBeingWritten() override {
        const auto observer = observer_.lock();
        if (!observer)
            return false;
        std::unique_lock lock(observer->mutex_);
        if (!observer->tree_)
            return false;
        observer->tree_->takeEvents();
        observer->markWatched();
        const bool open = observer->tree_->isBeingWritten(watched_->address);
        lock.unlock();
        if (!open)
            return false;
        // A writer that has gone without closing the file, or whose close was lost, is taken for
        // done once the file has stayed as it is for a while.
        const auto stamp = observer->root_.inspect(watched_->address).stamp;
        return stamp && std::chrono::system_clock::now().time_since_epoch() <
                            std::chrono::nanoseconds(stamp->modified) + writerPause;
    }

private:
    const std::weak_ptr<FileStorageObserver> observer_;
    const std::shared_ptr<Watched> watched_;
};

std::shared_ptr<FileStorageObserver>
FileStorageObserver::create(StorageRoot root, std::size_t watchLimit, Clock clock) {
    if (!clock)
        clock = &std::chrono::steady_clock::now;
    std::shared_ptr<FileStorageObserver> observer(
        new FileStorageObserver(std::move(root), watchLimit, std::move(clock)));
    utils::MainLoop::addEventSource(observer);
    FolderRegistry<FileStorageObserver>::get().put(observer->root_.getPrefix(), observer);
    return observer;
}

std::shared_ptr<FileStorageObserver> FileStorageObserver::find(const StorageRoot& root) {
    return FolderRegistry<FileStorageObserver>::get().find(root.getPrefix());
}

FileStorageObserver::FileStorageObserver(StorageRoot root, std::size_t watchLimit, Clock clock)
    : root_(std::move(root)),
      watchLimit_(watchLimit),
      clock_(std::move(clock)),
      checksums_(ChecksumCache::acquire(root_)) {}

FileStorageObserver::~FileStorageObserver() {
    FileStorageObserver::stop();
}

std::unique_ptr<IStorageHandler::WriteWatch>
FileStorageObserver::watchWrites(const std::string& address) {
    const std::lock_guard lock(mutex_);
    // The events that the kernel holds now are of earlier writes.
    if (tree_) {
        tree_->takeEvents();
        markWatched();
    }
    const bool watched = tree_ && tree_->isWatched(address);
    auto entry = std::make_shared<Watched>(address, watched ? Answer::NotWritten : Answer::Unknown);
    std::erase_if(watched_, [](const auto& weak) { return weak.expired(); });
    watched_.push_back(entry);
    return std::make_unique<WriteWatch>(weak_from_this(), std::move(entry));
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
    // From now on nothing tells of a write.
    for (const auto& weak : watched_) {
        if (const auto watched = weak.lock(); watched && watched->answer == Answer::NotWritten)
            watched->answer = Answer::Unknown;
    }
}

void FileStorageObserver::catchUp() {
    collect(true);
}

std::optional<std::chrono::system_clock::time_point> FileStorageObserver::getUnsettled() const {
    const std::lock_guard lock(mutex_);
    return unsettled_;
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
    markWatched();
    if (scanUnwatched) {
        unsettled_ = tree_->takeUnsettled();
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

void FileStorageObserver::markWatched() {
    const auto named = tree_->takeNamed();
    std::erase_if(watched_, [](const auto& weak) { return weak.expired(); });
    if (named.empty())
        return;
    for (const auto& weak : watched_) {
        if (const auto watched = weak.lock(); coversFile(named, watched->address))
            watched->answer = Answer::Written;
    }
}

} // namespace alm
