#pragma once

#include "staleness/TaskTable.h"

#include <deque>
#include <functional>

namespace alm::artifactservice::staleness {

/// Orders tasks so that each comes after the tasks in its task baseline.
///
/// Takes time in proportion to the tasks and entries that it reaches, and no more of the call stack
/// for a long chain than for a short one.
class TaskDependencySorter {
public:
    using TaskQueueType = std::deque<TaskEvidence>;

    struct SortResult {
        /// The given tasks and all that are upstream of them, once each, even on a cycle.
        TaskQueueType queue;
        bool cyclic = false;
    };

    /// Receives a task when it joins the queue, with its task baseline as the sort read it.
    using Visitor = std::function<void(const TaskEvidence& task,
                                       const std::vector<TaskBaselineEntry>& entries)>;

    /// Starts from the tasks in the order of their uuids, so the order given plays no part. False
    /// handles are left out.
    SortResult sort(const std::vector<TaskEvidence>& tasks) const;

    /// The same walk, with each task handed to `visit` in queue order in place of a queue. A
    /// visitor may change the tasks' fields, not their baselines. Returns whether the walk was
    /// cyclic.
    bool visitInOrder(const std::vector<TaskEvidence>& tasks, const Visitor& visit) const;

    /// While set, each entry that closes a cycle is logged and makes the result cyclic.
    bool checkCycles = true;

private:
    enum class Visit { OnPath, Queued };
    using Visits = TaskTable<Visit>;

    bool queueWithUpstream(const TaskEvidence& start, Visits& visits, const Visitor& visit) const;
};

} // namespace alm::artifactservice::staleness
