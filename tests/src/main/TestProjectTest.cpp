/*
 * Checks that a fresh scan of the folder finds what the project's own graph has not taken in yet,
 * while the project stays as it was until its next update.
 */
#include "project/TestProject.h"

#include "common/GraphText.h"
#include "services/SearchPath.h"

#include <gmock/gmock.h>

namespace alm::test {

namespace {

// Many tests take a fresh scan for the truth, so it is checked by itself.
TEST(FreshScan, ItSeesTheFilesAsTheyAreAndLeavesTheProjectAlone) {
    TestProject project;
    project.write("a.model", R"({"elements": [{"id": "b", "model": "b"}]})");
    project.write("b.model", "{}");
    project.update();
    const auto& searchPath = Zdispatcher::getDispatcher().GetMainSearchPathManager();
    const auto folders = *searchPath.getSearchPath();
    const auto scanned = graphText(project.graph());
    EXPECT_EQ(project.freshScan(), scanned);

    // On disk but not yet in the graph, so the texts must differ: a scan that only copied the
    // graph would fail here.
    project.write("c.txt", "");
    EXPECT_NE(project.freshScan(), scanned);

    EXPECT_EQ(*searchPath.getSearchPath(), folders);
    EXPECT_EQ(project.service()->getNumPendingTransactions(), 0u);
    EXPECT_THAT(project.messageKeys(), testing::IsEmpty());
    project.update();
    EXPECT_EQ(graphText(project.graph()), project.freshScan());
}

} // namespace

} // namespace alm::test
