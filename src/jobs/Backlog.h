#pragma once

#include "artifacts/Artifact.h"

#include <map>
#include <memory>
#include <set>
#include <unordered_set>

namespace alm {
class ArtifactTracker;
namespace gdb {
class Graph;
}
} // namespace alm

namespace alm::artifactservice {

class SafeMultiTransactionList;

/// The work that is pending at one moment, read as what of the graph it may still change: the files
/// whose artifacts may lag behind the disk, and whether anything beyond them may, such as the links
/// between files or the units and components.
///
/// Every kind of work that an update runs counts, whatever recorded it: the uuids of the pending
/// list, an element standing for its file, and the storages' change records, where a folder record
/// covers every address below it. The search path's uuids stay pending for good, and count for
/// nothing. Nor does the analysis of a file in error that was recorded again because its failure
/// was stored (`failuresAsRead`): the next analysis reads what the last one read, unless a change
/// record or other work says that the file may have changed since.
///
/// A value: it holds no handle, and stays as it was when the list or the graph changes later.
class Backlog {
public:
    /// Takes the pending list and the change records of the graph's storages as they are now.
    Backlog(const std::shared_ptr<gdb::Graph>& graph, const SafeMultiTransactionList& list,
            ArtifactTracker& tracker, const std::unordered_set<Uuid>& failuresAsRead);

    /// Whether no work is pending that may change the graph.
    bool empty() const;
    /// Whether the graph may hold an older state of the artifact's file than the disk: its file
    /// has work pending, or a change record names it. False for a false handle.
    bool lags(const Artifact& artifact) const;
    /// What may lag, for the user: the addresses of files, folders (as "a/"), and paths outside
    /// the project, each once, in the order of their texts; `wholeGraph` stands for the project
    /// as a whole, and is given where nothing else can be named.
    std::vector<std::u16string> describe(const std::u16string& wholeGraph) const;
    /// Whether some of what `earlier` had pending is pending here still, whether as the same work
    /// or as the work that followed it on the same file or at the same address.
    bool holdsAnyOf(const Backlog& earlier, const gdb::Graph& graph) const;
    /// Adds what `other` holds.
    void merge(const Backlog& other);

private:
    /// The records of one storage, relative where they lie inside it.
    using Records = std::set<std::u16string>;

    /// Whether a record of the storage covers the address.
    bool recorded(const Uuid& storage, const std::u16string& address) const;
    /// Whether a record of the storage lies at or below the record given.
    bool recordedBelow(const Uuid& storage, const std::u16string& record) const;

    /// The file artifacts with work pending, by uuid, with their storage and address at the time.
    std::map<Uuid, std::pair<Uuid, std::u16string>> files_;
    /// By the uuid of their storage.
    std::map<Uuid, Records> records_;
    /// Work on the whole graph, or outside the project's folder.
    bool wholeGraph_ = false;
};

} // namespace alm::artifactservice
