/*
 * Takes a snapshot of the work that the graph has yet to take in, and answers questions about it.
 * The constructor reduces pending transactions to the files they concern, gathers the tracker's
 * records per storage, and keeps a flag for work that may touch the whole graph. Pending work is
 * read only there, so what arrives later needs a new snapshot, which merge can add to this one.
 * Comparing two snapshots tells whether work of the earlier one is still outstanding.
 */
#include "jobs/Backlog.h"

#include "graph/Graph.h"
#include "jobs/SafeMultiTransactionList.h"
#include "storage/ArtifactTracker.h"
#include "storage/StorageHelper.h"
#include "support/ModelLookups.h"

#include <algorithm>

namespace alm::artifactservice {

namespace {

constexpr char16_t folderMark = u'*';

bool isFolderRecord(std::u16string_view record) {
    return record == u"*" || record.ends_with(u"/*");
}

/// A folder record covers every address below its folder; any record covers its own address.
bool covers(std::u16string_view record, std::u16string_view address) {
    return record == address ||
           (isFolderRecord(record) && address.starts_with(record.substr(0, record.size() - 1)));
}

} // namespace

Backlog::Backlog(const std::shared_ptr<gdb::Graph>& graph, const SafeMultiTransactionList& list,
                 ArtifactTracker& tracker, const std::unordered_set<Uuid>& failuresAsRead) {
    const auto& model = graph->getModel();
    const auto addFile = [&](const Artifact& artifact) {
        const Artifact file = artifact.getFile();
        files_.try_emplace(file.getUuid(), file.getStorage().getUuid(), file.getAddress());
    };

    for (const Uuid& uuid : list.getPendingSet(TransactionType::Analysis)) {
        const Artifact artifact = findArtifactByUuid(model, uuid);
        // An analysis of an artifact that is gone finds nothing to do.
        if (!artifact)
            continue;
        // A failed analysis is made pending again, so without this a file that keeps failing would
        // keep the backlog from ever becoming empty.
        if (artifact.getIsFile() && artifact.hasFailedAnalysis() && failuresAsRead.contains(uuid))
            continue;
        addFile(artifact);
    }
    for (const Uuid& uuid : list.getPendingSet(TransactionType::ElementResolution)) {
        if (const Artifact artifact = findArtifactByUuid(model, uuid))
            addFile(artifact);
    }
    // Either runs over the whole graph, whichever uuid asked for it.
    for (const auto type : {TransactionType::FileResolution, TransactionType::SharedDataUpdate}) {
        for (const Uuid& uuid : list.getPendingSet(type)) {
            // Set before the lookup, since the work counts even when its uuid names no artifact.
            wholeGraph_ = true;
            if (const Artifact artifact = findArtifactByUuid(model, uuid))
                addFile(artifact);
        }
    }

    for (const auto& storage : StorageHelper(graph).getStorages(false)) {
        auto records = tracker.fetchRecords(storage.getUuid(), false);
        if (records.empty())
            continue;
        // Created only for a storage that has records, because empty() takes any entry in the map
        // for outstanding work.
        auto& held = records_[storage.getUuid()];
        for (auto& record : records) {
            // Of a folder of the search path outside the project, where a symbol may now be found.
            if (record.starts_with(u'/'))
                wholeGraph_ = true;
            held.insert(std::move(record));
        }
    }
}

bool Backlog::empty() const {
    return files_.empty() && records_.empty() && !wholeGraph_;
}

// Work on the whole graph alone makes no single artifact lag: its file must be pending or covered
// by a record.
bool Backlog::lags(const Artifact& artifact) const {
    if (!artifact || empty())
        return false;
    const Artifact file = artifact.getFile();
    return files_.contains(file.getUuid()) ||
           recorded(file.getStorage().getUuid(), file.getAddress());
}

bool Backlog::recorded(const Uuid& storage, const std::u16string& address) const {
    const auto found = records_.find(storage);
    if (found == records_.end())
        return false;
    const Records& records = found->second;
    if (records.contains(address) || records.contains(u"*"))
        return true;
    // Only the folders that hold the address can have a record that covers it.
    for (auto slash = address.find(u'/'); slash != address.npos;
         slash = address.find(u'/', slash + 1)) {
        if (records.contains(address.substr(0, slash + 1) + folderMark))
            return true;
    }
    return false;
}

bool Backlog::recordedBelow(const Uuid& storage, const std::u16string& record) const {
    const auto found = records_.find(storage);
    if (found == records_.end())
        return false;
    const Records& records = found->second;
    if (!isFolderRecord(record))
        return records.contains(record);
    const auto prefix = record.substr(0, record.size() - 1);
    // The records are sorted, so those that share the prefix stand together from here on, and
    // looking at the first is enough. For "*" the prefix is empty and any record matches.
    const auto next = records.lower_bound(prefix);
    return next != records.end() && next->starts_with(prefix);
}

std::vector<std::u16string> Backlog::describe(const std::u16string& wholeGraph) const {
    std::set<std::u16string> names;
    for (const auto& [uuid, place] : files_)
        names.insert(place.second);
    for (const auto& [storage, records] : records_) {
        for (const auto& record : records) {
            if (record == u"*")
                names.insert(wholeGraph);
            else if (isFolderRecord(record))
                names.insert(record.substr(0, record.size() - 1));
            else
                names.insert(record);
        }
    }
    // The flag is named only when there is nothing more specific to show.
    if (names.empty() && wholeGraph_)
        names.insert(wholeGraph);
    return {names.begin(), names.end()};
}

bool Backlog::holdsAnyOf(const Backlog& earlier, const gdb::Graph& graph) const {
    if (empty() || earlier.empty())
        return false;
    if (earlier.wholeGraph_ && wholeGraph_)
        return true;
    for (const auto& [uuid, place] : earlier.files_) {
        const auto& [storage, address] = place;
        // The last test goes by where the file is in the graph now, as it may have another address
        // than the earlier snapshot noted.
        if (files_.contains(uuid) || recorded(storage, address) ||
            lags(findArtifactByUuid(graph.getModel(), uuid)))
            return true;
    }
    for (const auto& [storage, records] : earlier.records_) {
        for (const auto& record : records) {
            if (recorded(storage, record) || recordedBelow(storage, record))
                return true;
            // A record that was taken in has become the work of the file at its address.
            for (const auto& [uuid, place] : files_) {
                if (place.first == storage && covers(record, place.second))
                    return true;
            }
        }
    }
    return false;
}

void Backlog::merge(const Backlog& other) {
    // A file in both keeps the storage and address noted here.
    for (const auto& [uuid, place] : other.files_)
        files_.try_emplace(uuid, place);
    for (const auto& [storage, records] : other.records_)
        records_[storage].insert(records.begin(), records.end());
    wholeGraph_ |= other.wholeGraph_;
}

} // namespace alm::artifactservice
