/*
 * Analyses the example project as a whole and checks that it raises no messages, that each file
 * succeeds, and that the expected units, component and derived file result.
 */
#include "common/GraphText.h"
#include "project/TestProject.h"

#include <gmock/gmock.h>

namespace alm::test {

namespace {

TEST(Example, EveryFileIsAnalysedAndEveryReferenceConnected) {
    TestProject project;
    project.copyExample();
    project.update();

    const auto& model = project.graph().getModel();
    EXPECT_THAT(project.messageKeys(), testing::IsEmpty());
    for (const auto& file : project.graph().getAllFileArtifacts())
        EXPECT_EQ(file.getLastAnalysisStatus(), AnalysisStatusType::SUCCESS);
    // Searching the text of the whole graph covers all references at once.
    EXPECT_THAT(graphText(project.graph()), testing::Not(testing::HasSubstr("(none)")));
    EXPECT_EQ(model.query<SharedProperty>("unit").size(), 3u);
    EXPECT_EQ(model.query<SharedProperty>("component").size(), 1u);
    EXPECT_TRUE(project.artifact("out/throttle_controller.c").getIsDerived());
}

} // namespace

} // namespace alm::test
