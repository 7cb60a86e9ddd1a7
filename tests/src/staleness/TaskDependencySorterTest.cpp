/*
 * Exercises a sorter that orders task evidence so that upstream tasks come before the tasks built
 * on them. The fixture creates its tasks in the model of one graph and links them by baseline
 * entries, so an upstream task has to exist before the task that names it, and a cycle must be
 * closed afterwards. The sorted queue is compared with the visiting order and with the staleness
 * computed from the same baselines, while the captured log shows what the sorter reports.
 */
#include "staleness/TaskDependencySorter.h"

#include "common/LogCapture.h"
#include "graph/Graph.h"
#include "staleness/StalenessProvider.h"

#include <gmock/gmock.h>

namespace alm::test {

namespace {

using artifactservice::staleness::StalenessProvider;
using artifactservice::staleness::TaskDependencySorter;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

class Sorting : public testing::Test {
protected:
    // The upstream tasks enter the baseline in the order given, and the queues expected below
    // depend on that order.
    TaskEvidence task(const std::string& name, const std::vector<TaskEvidence>& upstream = {}) {
        const auto made = TaskEvidence::Builder{"build", name}.createTaskEvidence(graph.getModel());
        for (const TaskEvidence& other : upstream)
            made.createIntoTaskBaseline(other);
        return made;
    }

    gdb::Graph graph;
    TaskDependencySorter sorter;
    LogCapture log{"TaskDependencySorter"};
};

TEST_F(Sorting, ADiamondIsQueuedOnceUpstreamFirstInTheOrderOfTheEntries) {
    // An invalid task, here in a baseline and below among the entries, has to be skipped without a
    // warning.
    const auto top = task("top", {TaskEvidence()});
    const auto left = task("left", {top});
    const auto right = task("right", {top});
    const auto bottom = task("bottom", {right, left});

    const auto result = sorter.sort({bottom, TaskEvidence(), bottom});

    // Bottom names right before left, so right is queued first, although left was created earlier.
    EXPECT_THAT(result.queue, ElementsAre(top, right, left, bottom));
    EXPECT_FALSE(result.cyclic);
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(Sorting, AVisitorGetsTheQueueInOrderWithEachTasksBaseline) {
    const auto top = task("top");
    const auto left = task("left", {top});
    const auto right = task("right", {top});
    const auto bottom = task("bottom", {right, left});

    std::vector<TaskEvidence> visited;
    std::vector<std::vector<TaskEvidence>> upstream;
    const bool cyclic =
        sorter.visitInOrder({bottom, top}, [&](const TaskEvidence& task,
                                               const std::vector<TaskBaselineEntry>& entries) {
            visited.push_back(task);
            upstream.emplace_back();
            for (const auto& entry : entries)
                upstream.back().push_back(entry.getReference());
        });

    EXPECT_THAT(visited, ElementsAreArray(sorter.sort({bottom, top}).queue));
    EXPECT_THAT(upstream, ElementsAre(IsEmpty(), ElementsAre(top), ElementsAre(top),
                                      ElementsAre(right, left)));
    EXPECT_FALSE(cyclic);
}

TEST_F(Sorting, IndependentTasksComeInTheOrderOfTheirUuids) {
    std::vector<TaskEvidence> tasks;
    for (int i = 0; i < 20; ++i)
        tasks.push_back(task(std::to_string(i)));

    const auto queue = sorter.sort(tasks).queue;

    EXPECT_EQ(queue.size(), tasks.size());
    EXPECT_TRUE(std::ranges::is_sorted(queue, std::less(), &TaskEvidence::getUuid));
}

TEST_F(Sorting, ACycleIsStillQueuedAndIsReportedOnlyWhenAsked) {
    const auto closing = task("closing");
    const auto entered = task("entered", {closing});
    // Closes the ring entered > closing > entered once both tasks exist.
    closing.createIntoTaskBaseline(entered);
    const auto acyclic = task("acyclic");
    const auto start = task("start", {entered, acyclic});

    for (const bool checkCycles : {true, false}) {
        sorter.checkCycles = checkCycles;
        const auto result = sorter.sort({start});
        // From start the walk goes to entered and on to closing, whose upstream task entered is
        // already under way, so closing is queued first.
        EXPECT_THAT(result.queue, ElementsAre(closing, entered, acyclic, start));
        EXPECT_EQ(result.cyclic, checkCycles);
    }
    // Two sorts ran, but the one with checkCycles off stays silent.
    EXPECT_THAT(log.lines(), ElementsAre("WARN Cyclic dependency involving task closing."));
}

TEST_F(Sorting, AChainOfAHundredThousandTasksIsSortedAndJudged) {
    TaskDependencySorter::TaskQueueType chain{task("0")};
    // A baseline entry without an artifact makes the first task stale, which the last one must
    // then inherit through 99,999 links.
    chain.front().createIntoArtifactBaseline({}, "of an input that is gone");
    for (int i = 1; i < 100'000; ++i)
        chain.push_back(task(std::to_string(i), {chain.back()}));

    const auto result = sorter.sort({chain.back()});
    const auto statuses =
        StalenessProvider().updateStaleness(graph, {chain.back().getUuid()}, {StalenessType::All});

    EXPECT_TRUE(result.queue == chain);
    EXPECT_FALSE(result.cyclic);
    EXPECT_TRUE(statuses.at(0).TransitiveStale);
}

} // namespace

} // namespace alm::test
