#pragma once

#include "artifacts/ArtifactStorage.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <mutex>

namespace alm {

class FolderFilesObserver;
class IStorageObserver;
class OperationStatus;

namespace gdb {
class Graph;
}

/// Keeps one observer per observed storage, and is the only way to their change records.
///
/// One thread uses a tracker at a time; only getNumRecords is safe from any other. Subscribers run
/// on the thread on which an observer reports.
class ArtifactTracker : public std::enable_shared_from_this<ArtifactTracker> {
public:
    using Records = std::vector<std::u16string>;
    using Subscriber = std::function<void(const Uuid& storageUuid, bool empty)>;

    /// Without `trackFiles` no observer is started, and only reconcileChangeLists brings records.
    static std::shared_ptr<ArtifactTracker> create(bool trackFiles);
    /// A tracker must be owned by a shared pointer before it observes anything.
    explicit ArtifactTracker(bool trackFiles);
    ~ArtifactTracker();

    /// Observes exactly these storages. Those that were observed before keep their records.
    void setObservableStorages(const std::vector<ArtifactStorage>& storages);
    void startObservers();
    void stopObservers();
    /// Brings every change made so far into the records, also those that the observers put off
    /// between calls to keep them cheap. Call it before an update or a reconciliation.
    void catchUp();
    /// As catchUp, and where that finds files in folders without a watch whose times have not yet
    /// settled (20 ms; 2 s where a file system keeps whole seconds), waits until they have and
    /// catches up again, a few times at most. Without that, the next look would record those files
    /// again, as changes that no update has taken in. Returns early once `status` is cancelled.
    void catchUpSettled(const OperationStatus& status);

    /// Also observes the files directly in these folders, but not in their sub-folders, for that
    /// storage: a file that comes or goes there becomes one of its records, as an absolute path.
    /// This is for the folders that a lookup of a symbol reads and whose files no storage holds.
    /// Returns the folders that were not observed before; those are the ones to look at now. A
    /// storage that is no longer observed, or another storage that is given folders, ends the
    /// observation of the folders.
    std::vector<std::u16string> observeFolders(const Uuid& storageUuid,
                                               const std::vector<std::u16string>& folders);
    /// The folders that observeFolders has given, in the order of their paths.
    std::vector<std::u16string> getObservedFolders() const;

    /// Replaces each storage's records by the addresses of all its items and all its artifacts, so
    /// that the next update revisits the whole storage. When that fails, the records stay.
    void reconcileChangeLists(const std::shared_ptr<gdb::Graph>& graph);

    /// With `remove` the records leave the list. Empty for a storage that is not observed.
    Records fetchRecords(const Uuid& storageUuid, bool remove);
    /// Gives back records that were fetched and could not be applied. Subscribers hear of them as
    /// of any others. Does nothing for a storage that is not observed.
    void restoreRecords(const Uuid& storageUuid, Records records);
    /// Copies of the records of all storages.
    Records pollRecords() const;
    std::size_t getNumRecords() const;

    /// The subscriber gets false when records arrive for a storage, true when its list turns empty.
    boost::signals2::connection connectStorageChanged(Subscriber subscriber);

private:
    struct Signals;

    void observe(const ArtifactStorage& storage);
    /// Hands the records of the observed folders to their storage.
    void passOnFolderRecords();
    std::shared_ptr<IStorageObserver> findObserver(const Uuid& storageUuid) const;

    bool trackFiles_;
    /// Held to change the table, and by getNumRecords to read it.
    mutable std::mutex tableMutex_;
    std::map<Uuid, std::shared_ptr<IStorageObserver>> observers_;
    /// Null until folders are given. The storage for which it observes them is `foldersFor_`.
    std::shared_ptr<FolderFilesObserver> folders_;
    Uuid foldersFor_ = nilUuid;
    std::unique_ptr<Signals> signals_;
};

} // namespace alm
