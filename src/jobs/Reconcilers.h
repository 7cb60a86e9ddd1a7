#pragma once

#include "foundation/Path.h"
#include "graph/Graph.h"

#include <unordered_set>

/// Pending work is kept in memory only. The reconcilers read it back from the state of the graph,
/// so that work which was pending when a process ended is done by the next.
namespace alm {
class ArtifactTracker;
}

namespace alm::artifactservice {

class SafeMultiTransactionList;

/// Leaves exactly those project files pending for analysis that were not analysed successfully, and
/// those in `kept`.
///
/// That drops files which are pending because they changed. Reconcile the tracker's change lists
/// first, which brings every file back.
class AnalysisReconciler {
public:
    void operator()(const gdb::Graph::SharedPtr& graph, SafeMultiTransactionList& list,
                    std::unordered_set<Uuid> kept = {}) const;
};

/// Asks for file resolution when the search path has changed since the last, or when any slot is
/// unresolved. References by symbol into a folder that has left the path are disconnected, and so
/// are those by the name of a file in a folder that has come onto it.
class FileResolutionReconciler {
public:
    void operator()(const gdb::Graph::SharedPtr& graph, SafeMultiTransactionList& list,
                    bool searchPathOnly) const;
};

/// Follows the folders that a lookup of a symbol reads and whose files the storage does not hold:
/// the folders of the project's own search path outside its folder, those inside it that the
/// storage passes over (such as ".shared"), and the current folder while a lookup reads it. Their
/// files have no artifacts, but they take part in every lookup of a symbol. The tracker observes
/// the files directly in them for the first project storage, whose file changes then review the
/// references that such a file may satisfy.
///
/// A folder that the tracker did not observe yet has come onto the path: the references by symbol
/// that one of its files may satisfy are disconnected. So when the process moves to another current
/// folder, that folder has come and the former one has gone. With `all`, every folder counts as
/// come, so that what changed while nobody observed it is found. File resolution is asked for when
/// a symbol may now resolve differently. When that fails, the folders that came are observed no
/// more, so that the next run looks at them again.
class SearchFolderReconciler {
public:
    void operator()(const gdb::Graph::SharedPtr& graph, SafeMultiTransactionList& list,
                    ArtifactTracker& tracker, const fl::filesystem::upath& projectRoot,
                    bool all) const;
};

/// Whether the folders that a lookup of a symbol reads beyond the storage's files are others than
/// those that the tracker follows, as after the process has moved to another working directory, so
/// that the next update may resolve references anew.
bool searchFoldersMoved(const gdb::Graph::SharedPtr& graph, const ArtifactTracker& tracker,
                        const fl::filesystem::upath& projectRoot);

/// Leaves exactly those project files pending for element resolution that an unconnected reference
/// has found as its file.
class ElementResolutionReconciler {
public:
    void operator()(const gdb::Graph::SharedPtr& graph, SafeMultiTransactionList& list) const;
};

/// Always asks for an update, since the project's labels may have changed.
class SharedDataUpdateReconciler {
public:
    void operator()(SafeMultiTransactionList& list) const;
};

} // namespace alm::artifactservice
