/*
 * Walks the task baselines depth first from each start, with a path of its own in place of
 * recursion, and hands a task to the visitor once all its entries have been followed, so upstream
 * tasks come first. The starts share one table of visits, so a task that an earlier start reached
 * is not walked again.
 */
#include "staleness/TaskDependencySorter.h"

#include "foundation/Logger.h"

#include <algorithm>

namespace alm::artifactservice::staleness {

namespace {

constexpr utils::Logger logger("TaskDependencySorter");

} // namespace

TaskDependencySorter::SortResult
TaskDependencySorter::sort(const std::vector<TaskEvidence>& tasks) const {
    SortResult result;
    result.cyclic = visitInOrder(
        tasks, [&](const TaskEvidence& task, const auto&) { result.queue.push_back(task); });
    return result;
}

bool TaskDependencySorter::visitInOrder(const std::vector<TaskEvidence>& tasks,
                                        const Visitor& visit) const {
    // Sorted by copies of their uuids. Comparing through the handles read each task's element some
    // fourteen times for 10,000 tasks, mostly from memory: a tenth of the cache misses of judging
    // them.
    struct Start {
        Uuid uuid;
        const TaskEvidence* task;
    };
    std::vector<Start> starts;
    starts.reserve(tasks.size());
    for (const TaskEvidence& task : tasks) {
        if (task)
            starts.push_back({task.getUuid(), &task});
    }
    std::ranges::sort(starts, std::less(), &Start::uuid);

    bool cyclic = false;
    Visits visits(starts.size());
    for (const Start& start : starts)
        cyclic |= queueWithUpstream(*start.task, visits, visit);
    return cyclic;
}

bool TaskDependencySorter::queueWithUpstream(const TaskEvidence& start, Visits& visits,
                                             const Visitor& visit) const {
    struct Step {
        TaskEvidence task;
        std::vector<TaskBaselineEntry> entries;
        std::size_t next = 0;
    };
    std::vector<Step> path;
    bool cyclic = false;

    // A task already in the table keeps its state. Where A and B name each other and A is the
    // start, B's entry finds A still on the path: B is logged, and the queue becomes B, A.
    const auto reach = [&](const TaskEvidence& task) {
        const auto [state, isFirst] = visits.insert(task, Visit::OnPath);
        if (isFirst) {
            path.push_back({task, task.getTaskBaseline()});
        } else if (checkCycles && state == Visit::OnPath) {
            logger.warn("Cyclic dependency involving task {0}.", path.back().task.getCustomId());
            cyclic = true;
        }
    };

    reach(start);
    while (!path.empty()) {
        // `reach` may reallocate the path and end this reference, so `next` moves on before that
        // call.
        Step& step = path.back();
        if (step.next == step.entries.size()) {
            *visits.find(step.task) = Visit::Queued;
            visit(step.task, step.entries);
            // Popped last, since `step` and the entries that the visitor reads live in this
            // element.
            path.pop_back();
        } else if (const TaskEvidence upstream = step.entries[step.next++].getReference()) {
            reach(upstream);
        }
    }
    return cyclic;
}

} // namespace alm::artifactservice::staleness
