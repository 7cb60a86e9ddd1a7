#pragma once

#include "graph/Graph.h"

#include <unordered_set>

/// Pending work is kept in memory only. The reconcilers read it back from the state of the graph,
/// so that work which was pending when a process ended is done by the next.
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
