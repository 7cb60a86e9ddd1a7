#pragma once

#include "artifacts/TaskEvidence.h"
#include "staleness/StalenessStatus.h"

#include <unordered_set>

namespace alm::gdb {
class Graph;
}

namespace alm::artifactservice::staleness {

/// Compares what tasks recorded with the graph as it stands. It reads no file.
///
/// Statuses come in the order of the request. A uuid that names no task gets none.
class StalenessProvider {
public:
    /// Runs the selected checks on the tasks and on all that are upstream of them, and sets their
    /// flags; a flag that is set stays set. The caller's transaction makes this all or nothing.
    std::vector<StalenessStatus>
    updateStaleness(const gdb::Graph& graph, const std::vector<Uuid>& tasks,
                    const std::unordered_set<StalenessType>& kinds) const;

    /// The flags as they are stored.
    std::vector<StalenessStatus> getStaleness(const gdb::Graph& graph,
                                              const std::vector<Uuid>& tasks) const;

    /// What `updateStaleness` with the same arguments reads of the graph, whatever the flags hold.
    struct Reads {
        /// What its direct checks compare with their baselines, in the order of the walk, each as
        /// often as an entry names it: the artifacts of the tasks, and where the transitive check
        /// is selected, of all that are upstream of them, as those are judged anew.
        std::vector<Artifact> artifacts;
        /// Whether it runs a live query, which may read any part of the graph.
        bool queries = false;
    };
    Reads findReads(const gdb::Graph& graph, const std::vector<Uuid>& tasks,
                    const std::unordered_set<StalenessType>& kinds) const;

private:
    bool isQueryStale(const gdb::Graph& graph, const TaskEvidence& task) const;
};

} // namespace alm::artifactservice::staleness
