#include "storage/ArtifactTracker.h"

#include "artifacts/Artifact.h"
#include "foundation/Exception.h"
#include "model/Store.h"
#include "services/FolderFilesObserver.h"
#include "services/OperationStatus.h"
#include "services/StorageFactory.h"
#include "services/StorageObserver.h"
#include "storage/StorageHelper.h"

#include <boost/signals2/signal.hpp>

#include <set>

namespace alm {

namespace {

/// Every address at which the storage and the graph could disagree.
ArtifactTracker::Records listKnownAddresses(const ArtifactStorage& storage) {
    const auto handler = storage ? StorageFactory::createHandler(storage) : nullptr;
    if (!handler)
        throw InternalException("An observed storage is not in the graph, or has no handler.");

    auto addresses = handler->listAddresses();
    for (const auto& artifact : storage.getArtifacts())
        addresses.push_back(artifact.getAddress());
    return addresses;
}

/// Whether the storage's graph may hold a file at an address. A storage that has left the graph may
/// return to it.
std::function<bool(const std::u16string&)> graphTestOf(const ArtifactStorage& storage) {
    return [storage](const std::u16string& address) {
        return !storage || storage.getModel().store().findById(
                               Artifact::createFileId(address, storage.getUuid())) != nullptr;
    };
}

} // namespace

struct ArtifactTracker::Signals {
    boost::signals2::signal<void(const Uuid&, bool)> storageChanged;
};

std::shared_ptr<ArtifactTracker> ArtifactTracker::create(bool trackFiles) {
    return std::make_shared<ArtifactTracker>(trackFiles);
}

ArtifactTracker::ArtifactTracker(bool trackFiles)
    : trackFiles_(trackFiles), signals_(std::make_unique<Signals>()) {}

ArtifactTracker::~ArtifactTracker() {
    stopObservers();
}

void ArtifactTracker::setObservableStorages(const std::vector<ArtifactStorage>& storages) {
    std::set<Uuid> dropped;
    for (const auto& [uuid, observer] : observers_)
        dropped.insert(uuid);

    for (const auto& storage : storages) {
        if (!observers_.contains(storage.getUuid()))
            observe(storage);
        // The same storage may be another element now.
        if (const auto observer = findObserver(storage.getUuid()))
            observer->getChangeList().setGraphTest(graphTestOf(storage));
        dropped.erase(storage.getUuid());
    }

    for (const auto& uuid : dropped) {
        const auto observer = observers_.at(uuid);
        observer->stop();
        const std::lock_guard lock(tableMutex_);
        observers_.erase(uuid);
    }
    if (folders_ && dropped.contains(foldersFor_))
        folders_->setFolders({});
}

std::vector<std::u16string>
ArtifactTracker::observeFolders(const Uuid& storageUuid,
                                const std::vector<std::u16string>& folders) {
    // A user has few inotify instances, so none is taken while there is no such folder.
    if (!folders_ && folders.empty())
        return {};
    if (!folders_) {
        folders_ = FolderFilesObserver::create();
        folders_->onDirtyStatusChanged([weak = std::weak_ptr(shared_from_this())](bool empty) {
            if (const auto tracker = weak.lock(); tracker && !empty)
                tracker->passOnFolderRecords();
        });
        if (trackFiles_)
            folders_->start();
    }
    if (storageUuid != foldersFor_)
        folders_->setFolders({});
    foldersFor_ = storageUuid;
    return folders_->setFolders(observers_.contains(storageUuid) ? folders
                                                                 : std::vector<std::u16string>());
}

std::vector<std::u16string> ArtifactTracker::getObservedFolders() const {
    return folders_ ? folders_->getFolders() : std::vector<std::u16string>();
}

void ArtifactTracker::passOnFolderRecords() {
    auto records = folders_->getChangeList().fetchRecords(true);
    std::shared_ptr<IStorageObserver> observer;
    {
        const std::lock_guard lock(tableMutex_);
        observer = findObserver(foldersFor_);
    }
    // Without the storage they are of no use: its reconciliation looks at the folders anew.
    if (observer)
        observer->getChangeList().add(std::move(records));
}

void ArtifactTracker::observe(const ArtifactStorage& storage) {
    const auto observer = StorageFactory::createObserver(storage);
    if (!observer)
        return;

    const auto uuid = storage.getUuid();
    observer->onDirtyStatusChanged([weak = std::weak_ptr(shared_from_this()), uuid](bool empty) {
        if (const auto tracker = weak.lock())
            tracker->signals_->storageChanged(uuid, empty);
    });
    // Started before it enters the table: an observer that failed to start must not pass for one
    // that watches, or the next attempt would leave the storage blind.
    if (trackFiles_)
        observer->start();

    const std::lock_guard lock(tableMutex_);
    observers_.emplace(uuid, observer);
}

void ArtifactTracker::startObservers() {
    if (trackFiles_) {
        for (const auto& [uuid, observer] : observers_)
            observer->start();
        if (folders_)
            folders_->start();
    }
}

void ArtifactTracker::stopObservers() {
    for (const auto& [uuid, observer] : observers_)
        observer->stop();
    if (folders_)
        folders_->stop();
}

void ArtifactTracker::catchUp() {
    // A copy, since a subscriber may reset the service.
    for (const auto& [uuid, observer] : std::map(observers_))
        observer->catchUp();
    // Its records reach their storage through its callback.
    if (const auto folders = folders_)
        folders->catchUp();
}

void ArtifactTracker::catchUpSettled(const OperationStatus& status) {
    // A file that is written on and on keeps its times young: it is left to the next update.
    constexpr int rounds = 3;
    for (int round = 1;; ++round) {
        catchUp();
        std::optional<std::chrono::system_clock::time_point> settled;
        for (const auto& [uuid, observer] : std::map(observers_)) {
            if (const auto until = observer->getUnsettled())
                settled = std::max(settled.value_or(*until), *until);
        }
        if (!settled || round == rounds || !status.waitUntil(*settled))
            return;
    }
}

void ArtifactTracker::reconcileChangeLists(const std::shared_ptr<gdb::Graph>& graph) {
    const artifactservice::StorageHelper storages(graph);
    // A copy, since a subscriber may reset the service.
    for (const auto& [uuid, observer] : std::map(observers_)) {
        // The listing makes up only for the records from before it began. So those are taken out
        // first, and one that arrives meanwhile stays in the list.
        auto& changes = observer->getChangeList();
        Records superseded;
        try {
            changes.swap(superseded);
            changes.addListing(listKnownAddresses(storages.findStorage(uuid)));
        } catch (...) {
            changes.add(std::move(superseded));
            throw;
        }
    }
}

ArtifactTracker::Records ArtifactTracker::fetchRecords(const Uuid& storageUuid, bool remove) {
    const auto observer = findObserver(storageUuid);
    return observer ? observer->getChangeList().fetchRecords(remove) : Records();
}

void ArtifactTracker::restoreRecords(const Uuid& storageUuid, Records records) {
    if (const auto observer = findObserver(storageUuid))
        observer->getChangeList().add(std::move(records));
}

ArtifactTracker::Records ArtifactTracker::pollRecords() const {
    Records all;
    for (const auto& [uuid, observer] : observers_)
        std::ranges::move(observer->getChangeList().getRecords(), std::back_inserter(all));
    return all;
}

std::size_t ArtifactTracker::getNumRecords() const {
    const std::lock_guard lock(tableMutex_);
    std::size_t count = 0;
    for (const auto& [uuid, observer] : observers_)
        count += observer->getChangeList().getNumRecords();
    return count;
}

boost::signals2::connection ArtifactTracker::connectStorageChanged(Subscriber subscriber) {
    return signals_->storageChanged.connect(std::move(subscriber));
}

std::shared_ptr<IStorageObserver> ArtifactTracker::findObserver(const Uuid& storageUuid) const {
    const auto entry = observers_.find(storageUuid);
    return entry == observers_.end() ? nullptr : entry->second;
}

} // namespace alm
