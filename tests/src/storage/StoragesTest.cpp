/*
 * Checks how the storages of a project are reconciled with its graph, resolved from addresses and
 * read through handlers. The fixture takes two storages from an open project: one for the files
 * below its root, and an embedded one whose artifacts are addressed by the root, two colons and a
 * name. The tests change the graph, the disk or the project first and then look again, so handles
 * kept from before show what was replaced and what survived.
 */
#include "common/LogCapture.h"
#include "common/ThrowsId.h"
#include "foundation/Digest.h"
#include "foundation/MainLoop.h"
#include "project/TestProject.h"
#include "storage/EmbeddedStorage.h"
#include "storage/StorageReconciler.h"
#include "storage/StorageResolver.h"
#include "support/Messages.h"

namespace alm::test {

namespace {

using namespace artifactservice;
using testing::ElementsAre;

class Storages : public testing::Test {
protected:
    TestProject project;
    gdb::Graph::SharedPtr graph = project.service()->getGraph();
    StorageHelper helper{graph};
    // With false the list leaves out the embedded storage.
    ArtifactStorage files = helper.getStorages(false).at(0);
    ArtifactStorage embedded = helper.getEmbeddedStorage();
    std::u16string root = fl::filesystem::to_text(project.root());
};

TEST_F(Storages, ReconcilingAddsRemovesAndUpdates) {
    const auto obsolete =
        ArtifactStorage::Builder{"retired", "old"}.createStorage(graph->getModel());
    const auto kept = Artifact::Builder{"file", u"kept"}.createFile(files);
    files.setCustomData(ArtifactStorage::addressKey, u"/where/the/project/used/to/be");
    // Together with the steps above this gives one storage to add, one to remove and one to
    // update.
    graph->removeStorage(embedded);
    LogCapture log("StorageReconciler");

    StorageReconciler()(graph, project.root());

    EXPECT_THAT(helper.getStorages(true), ElementsAre(files, helper.getEmbeddedStorage()));
    EXPECT_FALSE(obsolete);
    // The storage of the files is updated in place, so the artifact in it survives.
    EXPECT_TRUE(kept);
    EXPECT_EQ(files.getCustomData(ArtifactStorage::addressKey), root);
    EXPECT_THAT(log.lines(), ElementsAre("DEBUG Started reconciliation of storages...",
                                         "DEBUG Updating 1 new, 1 removed, 1 existing storages.",
                                         "DEBUG Finished reconciliation of storages."));
}

TEST_F(Storages, ReconcilingWithoutAnOpenProjectLeavesTheGraphAlone) {
    const TempFolder other;
    // The folder belongs to no open project, so the call must fail before it removes a storage.
    EXPECT_THROW(StorageReconciler()(graph, other.root()),
                 Exception<project_except::InvalidServicePlatform>);
    EXPECT_TRUE(files && embedded);
}

TEST_F(Storages, EditedDerivedFoldersReachAnOpenProject) {
    project.write("out/a.c", "");
    project.update();
    EXPECT_FALSE(project.artifact("out/a.c").getIsDerived());

    project.write("alm-project.json", R"({"derivedFolders": ["out"]})");
    // The change of the settings arrives through the event loop, without another update of the
    // project.
    utils::MainLoop::processEvents();

    EXPECT_TRUE(project.artifact("out/a.c").getIsDerived());
}

TEST_F(Storages, TheResolverFindsWhoHoldsAndWhoOwnsAnAddress) {
    project.write("a.txt", "");
    project.service()->createEmbeddedArtifact(u"note", {});
    const auto unknown = ArtifactStorage::Builder{"retired", "x"}.createStorage(graph->getModel());
    // The flag decides whether the embedded storage takes part.
    const StorageResolver all(graph, true);
    const StorageResolver projectOnly(graph, false);

    EXPECT_EQ(all.findStorageWithAddress(project.path("a.txt")), files);
    EXPECT_EQ(all.findStorageWithAddress(root + u"::note"), embedded);
    EXPECT_FALSE(projectOnly.findStorageWithAddress(u"note"));
    // Holding an address needs something to exist there, while owning it is a matter of where it
    // lies.
    EXPECT_FALSE(all.findStorageWithAddress(project.path("missing.txt")));
    EXPECT_EQ(projectOnly.findOwningStorage(project.path("missing.txt")), files);
    EXPECT_FALSE(projectOnly.findOwningStorage(u"/elsewhere/a.txt"));
    EXPECT_EQ(all.getHandler(unknown.getUuid()), nullptr);

    gdb::Graph other;
    const auto foreign = ArtifactStorage::Builder{"other", "x"}.createStorage(other.getModel());
    // The copy of the embedded storage leads back to its original, although files holds a.txt; a
    // storage unknown here is passed over and the address decides.
    EXPECT_EQ(all.resolveStorage(u"a.txt", other.addStorage(embedded)), embedded);
    EXPECT_EQ(all.resolveStorage(u"a.txt", foreign), files);
}

using EmbeddedStorage = Storages;

TEST_F(EmbeddedStorage, TheFirstSeparatorSplitsAnAddress) {
    const auto handler = StorageHelper::createHandler(embedded);
    // An address with a separator is cut at the first one, so the root followed by ::a::b gives
    // the relative address a::b. One without a separator is taken as relative to the root, and the
    // empty address becomes the root but is not owned.
    const struct {
        std::u16string address, absolute, relative;
        bool owned;
    } cases[] = {
        {u"", root, u"", false},
        {u"a/b", root + u"::a/b", u"a/b", true},
        {root + u"::a::b", root + u"::a::b", u"a::b", true},
        {root + u"2::a", root + u"2::a", u"a", true},
        {u"/elsewhere::a", u"/elsewhere::a", u"a", false},
    };
    for (const auto& [address, absolute, relative, owned] : cases) {
        SCOPED_TRACE(testing::PrintToString(address));
        EXPECT_EQ(handler->toAbsoluteAddress(address), absolute);
        EXPECT_EQ(handler->toRelativeAddress(address), relative);
        EXPECT_EQ(handler->toArtifactAddress(address), relative);
        EXPECT_EQ(handler->ownsAddress(address), owned);
    }
}

TEST_F(EmbeddedStorage, TheContentIsTheCustomDataInKeyOrder) {
    project.service()->createEmbeddedArtifact(u"note", {{u"b", u"ü"}, {u"a", u"1"}});
    const auto handler = StorageHelper::createHandler(embedded);
    using foundation::crypto::Sha512;
    using foundation::crypto::utils::hexEncode;
    // Keys and values are joined without separators in key order, a with 1 and then b with ü,
    // although they were given the other way round.
    const auto digest = Sha512().update("a1bü").finish();
    const std::string extra = "extra";

    EXPECT_THAT(handler->listAddresses(), ElementsAre(u"note"));
    EXPECT_EQ(handler->computeChecksum(root + u"::note"), hexEncode(digest));
    // The extra text is appended to the raw digest, not to its hexadecimal form, and the whole is
    // hashed again.
    EXPECT_EQ(handler->computeChecksum(u"note", &extra),
              hexEncode(Sha512().update(digest + extra).finish()));
    EXPECT_THAT([&] { handler->computeChecksum(root + u"::gone"); },
                ThrowsId<artifacts::FileNotExisting>(u"gone", u"gone"));
}

TEST_F(EmbeddedStorage, AHandlerFollowsItsProjectThroughClosingAndReopening) {
    const auto handler = StorageHelper::createHandler(embedded);
    EXPECT_FALSE(handler->exists(u"note"));

    project.close();
    EXPECT_THAT([&] { handler->exists(u"note"); },
                ThrowsId<artifact_service::UnresolvableStorage>(root));

    // Asking for the service opens the project again, and the handler made before the closing has
    // to work with it.
    project.service()->createEmbeddedArtifact(u"note", {});
    EXPECT_TRUE(handler->exists(u"note"));
}

} // namespace

} // namespace alm::test
