/*
 * Follows recorded tasks through edits on disk and checks which reasons are found, when they
 * appear and how long they last. The usual order is record, edit, update, judge: the update brings
 * the change into the graph, and only judging turns it into a stored verdict. Other tests limit
 * the checks, ask for several tasks at once, or close and reopen the project in between.
 */
#include "EvidenceFixture.h"
#include "common/LogCapture.h"
#include "common/ThrowsId.h"
#include "graph/NamedQueries.h"
#include "support/Messages.h"

namespace alm::test {

namespace {

using testing::ElementsAre;
using enum StalenessType;

class Staleness : public EvidenceFixture {
protected:
    Staleness() {
        project.write("a.txt", "a");
        project.write("brake.model", R"({"elements": [{"id": "pad"}]})");
        project.write("out/a.c", "a.c");
        project.update();
    }

    void edit(const std::string& address, std::string_view content) {
        project.write(address, content);
        project.update();
    }

    const gdb::QueryConfiguration units{gdb::queries::allUnits};
};

TEST_F(Staleness, AChangeOnDiskCountsFromTheNextUpdateAndThenForGood) {
    const Uuid task = record({"a", {"a.txt"}});

    project.write("a.txt", "edited");
    EXPECT_THAT([&] { judge(task); }, ThrowsId<artifact_service::UpdatePending>(u"a.txt", 0));
    project.update();
    // The update alone changes no verdict; the stored one stays empty until the task is judged.
    EXPECT_EQ(stored(task), "");
    EXPECT_EQ(judge(task), "D");
    // The content equals the baseline again, yet the D found earlier remains.
    edit("a.txt", "a");
    EXPECT_EQ(judge(task), "D");
}

TEST_F(Staleness, AFailedAnalysisCountsThoughItLeavesTheOldChecksum) {
    const Uuid task = record({"a", {"brake.model#pad"}});

    edit("brake.model", "{ broken");

    EXPECT_EQ(judge(task), "D");
}

TEST_F(Staleness, OnlyTheSelectedChecksRun) {
    const std::pair<std::unordered_set<StalenessType>, std::string> cases[] = {
        {{}, ""},       {{Direct}, "D"},         {{Transitive}, "T"},
        {{Query}, "Q"}, {{Direct, Query}, "DQ"}, {{All, Transitive}, "DTQ"},
    };
    std::vector<Uuid> tasks;
    // Every case gets a task of its own, because a verdict once found would carry over into the
    // next case. Each task has cause for all three reasons: a.txt is edited, out/a.c has no maker,
    // and horn.model adds a unit to the query's result.
    for (const auto& [kinds, expected] : cases)
        tasks.push_back(record({expected, {"a.txt", "out/a.c"}, {}, {}, {units}}));
    project.write("horn.model", "{}");
    edit("a.txt", "edited");

    for (std::size_t i = 0; i < tasks.size(); ++i)
        EXPECT_EQ(judge(tasks[i], cases[i].first), cases[i].second);
}

TEST_F(Staleness, UpstreamTasksAreJudgedTooButOnlyTheRequestIsAnswered) {
    const Uuid upstream = record({"upstream", {"a.txt"}, {"out/a.c"}});
    const Uuid task = record({"task", {"out/a.c"}});
    const Uuid sibling = record({"sibling", {"out/a.c"}});
    const Uuid fresh = record({"fresh"});
    edit("a.txt", "edited");

    // Holds one task twice, an unknown uuid and the uuid of an artifact. The answer keeps the
    // order and the repetition and leaves out the two that name no task, so five entries give
    // three statuses.
    const std::vector request{task, randomUuid(), fresh, project.artifact("a.txt").getUuid(), task};
    const auto statuses = service().updateStaleness(request, {All});

    using Status = artifactservice::staleness::StalenessStatus;
    const Status transitive{.TaskUuid = task, .TransitiveStale = true, .Stale = true};
    EXPECT_THAT(statuses, ElementsAre(transitive, Status{fresh}, transitive));
    EXPECT_EQ(service().getStaleness(request), statuses);
    EXPECT_EQ(stored(upstream), "D");
    // It depends on the same stale task but was not requested, so no verdict has been stored for
    // it.
    EXPECT_EQ(stored(sibling), "");
}

TEST_F(Staleness, AQueryThatThrowsIsLoggedAndCountsAsStale) {
    const Uuid task = record({"a"});
    // Put in through the graph's own API, since recording a task with this query would fail.
    evidence(task).createIntoQueryBaseline(gdb::QueryConfiguration(u"Nope"), "1");
    LogCapture log("StalenessProvider");

    EXPECT_EQ(judge(task), "Q");

    EXPECT_THAT(log.lines(), ElementsAre("ERROR Error executing live query Nope."));
}

TEST_F(Staleness, EvidenceAndVerdictsSurviveReopening) {
    gdb::QueryConfiguration design(gdb::queries::unitDesign);
    design.setParameter(gdb::queries::startPointUuid,
                        uuidToUString(project.artifact("brake.model", "diagram").getUuid()));
    const Uuid stale = record({"stale", {"a.txt"}});
    const Uuid byDesign = record({"design", {}, {"out/a.c"}, {}, {design}});
    // Linked to the design task through out/a.c, and also watches the list of units.
    const Uuid downstream = record({"downstream", {"out/a.c"}, {}, {}, {units}});
    edit("a.txt", "edited");
    ASSERT_EQ(judge(stale), "D");
    // With the old content back, only the stored verdict can still tell that the task was stale.
    edit("a.txt", "a");
    const std::string before = snapshot();

    project.close();
    project.update();

    EXPECT_EQ(stored(stale), "D");
    EXPECT_EQ(judge(byDesign), "");
    EXPECT_EQ(judge(downstream), "");
    EXPECT_EQ(snapshot(), before);

    project.close();
    // A second element changes the design of the unit but not which units exist. The design task
    // gets Q, while downstream gets T alone, through the task it depends on.
    edit("brake.model", R"({"elements": [{"id": "pad"}, {"id": "disc"}]})");

    EXPECT_EQ(judge(byDesign), "Q");
    EXPECT_EQ(judge(downstream), "T");
}

} // namespace

} // namespace alm::test
