/*
 * Decides whether recorded tasks are out of date and keeps the answer as three flags on each task.
 * `updateStaleness` compares the baselines with the present state and sets flags, `getStaleness`
 * reports the stored flags, and `findReads` collects the artifacts that an update would look at
 * and whether it would run queries. The kinds passed in choose the checks, but a status always
 * shows all three flags. `updateStaleness` and `findReads` must agree on what is read, so a change
 * to one usually needs a change to the other.
 */
#include "staleness/StalenessProvider.h"

#include "foundation/Logger.h"
#include "graph/Graph.h"
#include "staleness/Checksums.h"
#include "staleness/TaskDependencySorter.h"
#include "support/ModelLookups.h"

#include <algorithm>

namespace alm::artifactservice::staleness {

namespace {

constexpr utils::Logger logger("StalenessProvider");

// Uuids that name no task are dropped, so the result can be shorter than the request, and callers
// have to match statuses by uuid and not by position. A uuid given twice yields two entries.
std::vector<TaskEvidence> findTaskEvidence(const gdb::Graph& graph,
                                           const std::vector<Uuid>& uuids) {
    std::vector<TaskEvidence> tasks;
    for (const Uuid& uuid : uuids) {
        if (TaskEvidence task = findTaskEvidenceByUuid(graph.getModel(), uuid))
            tasks.push_back(std::move(task));
    }
    return tasks;
}

bool isFlagged(const TaskEvidence& task) {
    return task.getDirectStale() || task.getTransitiveStale() || task.getQueryStale();
}

std::vector<StalenessStatus> toStatuses(const std::vector<TaskEvidence>& tasks) {
    std::vector<StalenessStatus> statuses;
    statuses.reserve(tasks.size());
    for (const TaskEvidence& task : tasks) {
        statuses.push_back({.TaskUuid = task.getUuid(),
                            .DirectStale = task.getDirectStale(),
                            .TransitiveStale = task.getTransitiveStale(),
                            .QueryStale = task.getQueryStale(),
                            .Stale = isFlagged(task)});
    }
    return statuses;
}

// The artifact baseline holds inputs and outputs alike, so an output edited by hand makes its task
// stale too. An entry recorded as "" is stale even if the current checksum is "" as well, and so
// is one whose artifact is gone.
bool isArtifactStale(const TaskEvidence& task) {
    return std::ranges::any_of(task.getArtifactBaseline(), [](const ArtifactBaselineEntry& entry) {
        return !stillMatches(entry.getChecksum(), currentChecksum(entry.getReference()));
    });
}

struct Selection {
    bool direct;
    bool transitive;
    bool query;
};

// `All` switches on each check whatever else is in the set. An empty set switches on none, and an
// update then just reports the stored flags.
Selection select(const std::unordered_set<StalenessType>& kinds) {
    const auto selects = [&](StalenessType kind) {
        return kinds.contains(StalenessType::All) || kinds.contains(kind);
    };
    return {selects(StalenessType::Direct), selects(StalenessType::Transitive),
            selects(StalenessType::Query)};
}

// Looking one level up is enough, because any flag counts. If A feeds B and B feeds C, a changed
// input of A sets its direct flag, B becomes transitive stale from A, and C from B. This holds as
// long as A and B are judged before C. An upstream task that no longer exists counts as stale.
bool isTaskStale(const std::vector<TaskBaselineEntry>& taskBaseline) {
    return std::ranges::any_of(taskBaseline, [](const TaskBaselineEntry& entry) {
        const TaskEvidence upstream = entry.getReference();
        return !upstream || isFlagged(upstream);
    });
}

} // namespace

std::vector<StalenessStatus>
StalenessProvider::updateStaleness(const gdb::Graph& graph, const std::vector<Uuid>& tasks,
                                   const std::unordered_set<StalenessType>& kinds) const {
    const Selection selected = select(kinds);
    const std::vector<TaskEvidence> requested = findTaskEvidence(graph, tasks);
    TaskDependencySorter sorter;
    sorter.checkCycles = false;
    // Upstream first, so that the transitive check reads flags that are already current. Each task
    // is judged as it joins the queue, while what the sort read of it is still in the cache;
    // judging after the whole sort read 10,000 tasks from memory twice. With the sort's own
    // savings, that took them from 32 ms to 20 ms and a third fewer cache misses.
    sorter.visitInOrder(requested, [&](const TaskEvidence& task,
                                       const std::vector<TaskBaselineEntry>& taskBaseline) {
        // Flags are set here and never cleared: a task whose file returns to its old checksum
        // stays direct stale. Testing the flag first also spares the comparison for a task already
        // known to be stale.
        if (selected.direct && !task.getDirectStale() && isArtifactStale(task))
            task.setDirectStale(true);
        if (selected.transitive && !task.getTransitiveStale() && isTaskStale(taskBaseline))
            task.setTransitiveStale(true);
        // Comes with the same early test, which matters most here, since this check runs live
        // queries.
        if (selected.query && !task.getQueryStale() && isQueryStale(graph, task))
            task.setQueryStale(true);
    });
    // Read after the visit, so the statuses include the flags just set.
    return toStatuses(requested);
}

// Compares nothing, so changes since the last update do not show.
std::vector<StalenessStatus> StalenessProvider::getStaleness(const gdb::Graph& graph,
                                                             const std::vector<Uuid>& tasks) const {
    return toStatuses(findTaskEvidence(graph, tasks));
}

StalenessProvider::Reads
StalenessProvider::findReads(const gdb::Graph& graph, const std::vector<Uuid>& tasks,
                             const std::unordered_set<StalenessType>& kinds) const {
    const Selection selected = select(kinds);
    Reads reads;
    // The trailing pack lets one lambda serve both callers below: the sorter also passes the task
    // baseline, while for_each passes the task alone.
    const auto read = [&](const TaskEvidence& task, const auto&...) {
        if (selected.direct) {
            for (const ArtifactBaselineEntry& entry : task.getArtifactBaseline())
                reads.artifacts.push_back(entry.getReference());
        }
        // Accumulates over the tasks, so one task with a query baseline is enough, and a later one
        // without cannot reset it.
        reads.queries |= selected.query && !task.getQueryBaseline().empty();
    };
    const std::vector<TaskEvidence> requested = findTaskEvidence(graph, tasks);
    // Without the transitive check, the flags of the tasks upstream are read as they are stored.
    if (selected.transitive) {
        TaskDependencySorter sorter;
        sorter.checkCycles = false;
        sorter.visitInOrder(requested, read);
    } else {
        std::ranges::for_each(requested, read);
    }
    return reads;
}

bool StalenessProvider::isQueryStale(const gdb::Graph& graph, const TaskEvidence& task) const {
    // Stops at the first stale entry, so the remaining queries are not run.
    return std::ranges::any_of(task.getQueryBaseline(), [&](const QueryBaselineEntry& entry) {
        try {
            const gdb::QueryResult result = graph.liveQuery(entry.getQuery());
            // A result that carries an error has an empty checksum and so counts as stale without
            // an exception.
            return !stillMatches(entry.getChecksum(), currentChecksum(result));
        } catch (...) {
            logger.error("Error executing live query {0}.", entry.getQuery().getName());
            // A query that cannot be run proves nothing about the task, so it counts as stale and
            // the update goes on to other tasks. Taking a baseline differs: there the exception
            // reaches the caller.
            return true;
        }
    });
}

} // namespace alm::artifactservice::staleness
