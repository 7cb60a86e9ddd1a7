/*
 * Checks how files become root artifacts of a graph, how they are found again and how they are
 * moved. The fixture opens a project with one fake handler service and puts a file on its disk
 * that the graph does not know yet. A creation that is refused returns an invalid artifact and a
 * refused move returns false, while the captured log of the address resolver gives the reason for
 * some of the refusals.
 */
#include "storage/RootArtifactHelper.h"

#include "common/LogCapture.h"
#include "project/FakeHandlerService.h"
#include "project/TestProject.h"

#include <gmock/gmock.h>

namespace alm::test {

namespace {

using namespace artifactservice;
using testing::ElementsAre;
using testing::IsEmpty;

class RootArtifacts : public testing::Test {
protected:
    // The members are already initialised here, so the file appears after the project was opened
    // and no scan has turned it into an artifact.
    RootArtifacts() { project.write("a.fake", ""); }

    FakeHandlerService fake;
    TestProject project;
    gdb::Graph::SharedPtr graph = project.service()->getGraph();
    ArtifactStorage files = StorageHelper(graph).getStorages(false).at(0);
    RootArtifactHelper helper{graph};
    LogCapture log{"ArtifactAddressResolver"};
};

TEST_F(RootArtifacts, TheFirstServiceThatTakesAFileCreatesItOnce) {
    FakeHandlerService second("second", "fake");
    // An empty type means that the first service declines, which leaves the file to the second one
    // for the same extension.
    fake.getFileType = [](const auto&) { return ""; };
    EXPECT_FALSE(helper.findRootArtifact(graph, u"a.fake"));

    const auto created = helper.tryCreateRootArtifact(graph, project.path("a.fake"));

    EXPECT_EQ(created.getType(), "second_file");
    EXPECT_EQ(created, project.artifact("a.fake"));
    EXPECT_EQ(helper.findRootArtifact(graph, u"a.fake"), created);
    // A service that is asked now would throw, so the repeated call must return the existing
    // artifact without consulting this one.
    fake.getFileType = [](const auto&) -> std::string { throw std::logic_error("asked again"); };
    EXPECT_EQ(helper.tryCreateRootArtifact(graph, u"a.fake"), created);
}

TEST_F(RootArtifacts, APathThatNoStorageHoldsGetsNoArtifact) {
    EXPECT_FALSE(helper.tryCreateRootArtifact(graph, u""));
    EXPECT_FALSE(helper.tryCreateRootArtifact(graph, u"missing.fake"));

    // The empty path is refused silently; the one message comes from missing.fake.
    EXPECT_THAT(graph->getAllFileArtifacts(), IsEmpty());
    EXPECT_THAT(log.lines(), ElementsAre("DEBUG Cannot add the artifact missing.fake to graph.It "
                                         "is not resolvable to any storage."));
}

TEST_F(RootArtifacts, AForeignFileIsAddedOnlyWithAKnownTypeAndStorage) {
    gdb::Graph other;
    // A storage added from this graph is recognised when it comes back, whereas the storage made
    // next has no counterpart here.
    const auto known = other.addStorage(files);
    const auto unknown = ArtifactStorage::Builder{"other", "x"}.createStorage(other.getModel());
    const auto file = Artifact::Builder{"fake_file", u"a"}.createFile(known);
    const auto add = [&](const Artifact& foreign) {
        return helper.tryCreateRootArtifact(graph, foreign);
    };

    EXPECT_FALSE(add({}));
    EXPECT_FALSE(add(Artifact::Builder{"fake_element", u"b"}.createElement(file)));
    EXPECT_FALSE(add(Artifact::Builder{"odd", u"c"}.createFile(known)));
    EXPECT_FALSE(add(Artifact::Builder{"fake_file", u"d"}.createFile(unknown)));
    EXPECT_THAT(
        log.lines(),
        ElementsAre(
            "WARN Cannot add the artifact to graph.The passed item is not valid.",
            "WARN Cannot add artifact b to graph. It is not a file.",
            "WARN Cannot add the artifact c to graph.No handler can supporting it.",
            "WARN Cannot add the artifact d to graph.It is not resolvable to any storage."));

    const auto added = add(file);
    const auto atomic = add(Artifact::Builder{"atomic_file", u"e"}.createFile(known));
    // Adding the same foreign file twice yields the one artifact already there.
    EXPECT_EQ(add(file), added);
    EXPECT_THAT(graph->getAllFileArtifacts(), ElementsAre(added, atomic));
}

TEST_F(RootArtifacts, AMoveNeedsTheFileOnDiskUnlessItNamesTheStorage) {
    const auto file = helper.tryCreateRootArtifact(graph, u"a.fake");

    EXPECT_FALSE(helper.moveRootArtifact(graph, file, project.path("b/a.fake")));
    project.move("a.fake", "b/a.fake");
    EXPECT_TRUE(helper.moveRootArtifact(graph, file, project.path("b/a.fake")));
    EXPECT_EQ(project.artifact("b/a.fake"), file);

    // Nothing was written to c, but with the storage given the move does not depend on the file.
    EXPECT_TRUE(helper.moveRootArtifact(graph, file, project.path("c/a.fake"), files));
    EXPECT_EQ(project.artifact("c/a.fake"), file);
}

TEST_F(RootArtifacts, ARefusedMoveLeavesTheArtifactWhereItWas) {
    const auto file = helper.tryCreateRootArtifact(graph, u"a.fake");
    const auto element = Artifact::Builder{"fake_element", u"e"}.createElement(file);
    Artifact::Builder{"fake_file", u"taken"}.createFile(files);
    const auto embedded = StorageHelper(graph).getEmbeddedStorage();
    gdb::Graph other;

    // In turn: no address, a place outside the project, a way out of it, an address that another
    // artifact holds, and the root folder itself.
    const std::u16string paths[] = {u"", u"/elsewhere/a.fake", u"../a.fake", u"taken",
                                    fl::filesystem::to_text(project.root())};
    for (const auto& path : paths) {
        EXPECT_FALSE(helper.moveRootArtifact(graph, file, path, files))
            << testing::PrintToString(path);
    }
    EXPECT_FALSE(helper.moveRootArtifact(graph, file, u"free", embedded));
    // An invalid artifact, one that is not a file and one that belongs to another graph cannot be
    // moved.
    for (const auto& unmovable : {Artifact(), element, other.addArtifact(file)})
        EXPECT_FALSE(helper.moveRootArtifact(graph, unmovable, u"free", files));

    EXPECT_EQ(project.artifact("a.fake"), file);
}

} // namespace

} // namespace alm::test
