#include "staleness/TaskDependencySorter.h"

#include "foundation/Logger.h"

#include <algorithm>

namespace alm::artifactservice::staleness {

namespace {

constexpr utils::Logger logger("TaskDependencySorter");

} // namespace

TaskDependencySorter::SortResult
TaskDependencySorter::sort(const std::vector<TaskEvidence>& tasks) const {
    std::vector<TaskEvidence> starts = tasks;
    std::erase_if(starts, std::logical_not());
    std::ranges::sort(starts, std::less(), &TaskEvidence::getUuid);

    SortResult result;
    VisitorMapType visits(starts.size());
    for (const TaskEvidence& start : starts)
        queueWithUpstream(start, visits, result);
    return result;
}

void TaskDependencySorter::queueWithUpstream(const TaskEvidence& start, VisitorMapType& visits,
                                             SortResult& result) const {
    struct Step {
        TaskEvidence task;
        std::vector<TaskBaselineEntry> entries;
        std::size_t next = 0;
    };
    std::vector<Step> path;

    const auto reach = [&](const TaskEvidence& task) {
        const auto [visit, isFirst] = visits.try_emplace(task, Visit::OnPath);
        if (isFirst) {
            path.push_back({task, task.getTaskBaseline()});
        } else if (checkCycles && visit->second == Visit::OnPath) {
            logger.warn("Cyclic dependency involving task {0}.", path.back().task.getCustomId());
            result.cyclic = true;
        }
    };

    reach(start);
    while (!path.empty()) {
        Step& step = path.back();
        if (step.next == step.entries.size()) {
            visits[step.task] = Visit::Queued;
            result.queue.push_back(std::move(step.task));
            path.pop_back();
        } else if (const TaskEvidence upstream = step.entries[step.next++].getReference()) {
            reach(upstream);
        }
    }
}

} // namespace alm::artifactservice::staleness
