#pragma once

#include "artifacts/TaskEvidence.h"

#include <deque>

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

    /// Starts from the tasks in the order of their uuids, so the order given plays no part. False
    /// handles are left out.
    SortResult sort(const std::vector<TaskEvidence>& tasks) const;

    /// While set, each entry that closes a cycle is logged and makes the result cyclic.
    bool checkCycles = true;

private:
    enum class Visit { OnPath, Queued };
    using VisitorMapType = std::unordered_map<TaskEvidence, Visit>;

    void queueWithUpstream(const TaskEvidence& start, VisitorMapType& visits,
                           SortResult& result) const;
};

} // namespace alm::artifactservice::staleness
