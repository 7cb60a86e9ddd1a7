/*
 * Exercises what the artifact service does with single artifacts: finding, moving, opening,
 * loading, closing and saving them, and keeping embedded ones that have no file. The fixture
 * analyses two files through a fake handler service, which records the calls it receives and can
 * be told to throw. Tests compare those calls, the user messages and the graph with what they
 * expect. Saving and the search for unsaved changes work in a scratch graph, so that the project's
 * own graph stays as it was.
 */
#include "common/GraphText.h"
#include "common/LogCapture.h"
#include "common/ThrowsId.h"
#include "foundation/Text.h"
#include "main/LoadedArtifact.h"
#include "project/FakeHandlerService.h"
#include "project/TestProject.h"
#include "services/StorageHandler.h"
#include "support/AddressAndType.h"
#include "support/Messages.h"

namespace alm::test {

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

class ArtifactOperations : public testing::Test {
protected:
    // The analyze reaction has to be set before the update, as it gives each file its element "e".
    // The calls made by that update are cleared, so a test sees just the ones it causes itself.
    ArtifactOperations() {
        fake.on["analyze"] = [this](ArtifactHandler& handler) {
            fake.addElement(handler, handler.getArtifact(), u"e");
        };
        project.write("a.fake", "a");
        project.write("b.fake", "b");
        project.update();
        fake.calls.clear();
        a = project.artifact("a.fake");
        b = project.artifact("b.fake");
        element = project.artifact("a.fake", "e");
    }

    ArtifactService& service() { return *project.service(); }

    // Declared before the project, so it exists when the project is built and is destroyed after
    // it.
    FakeHandlerService fake;
    TestProject project;
    Artifact a, b, element;
};

TEST_F(ArtifactOperations, APathLeadsToItsArtifactAndItsStorage) {
    // Both a full path and an address relative to the project are accepted. An unknown one gives
    // nilUuid here and a null storage handler below, not an exception.
    EXPECT_EQ(service().findArtifact(project.path("a.fake")), a.getUuid());
    EXPECT_EQ(service().findArtifact(u"missing.fake"), nilUuid);
    EXPECT_EQ(service().resolveStorageHandler(u"a.fake")->getStorageUuid(),
              a.getStorage().getUuid());
    EXPECT_EQ(service().resolveStorageHandler(u"missing.fake"), nullptr);

    project.move("a.fake", "c.fake");
    // The file has already moved on disk; this tells the service, so that the next update finds
    // the known artifact at its new address. Its element then keeps its identity, which the
    // comparison below checks.
    EXPECT_TRUE(service().moveArtifact(a, u"c.fake", {}));
    project.update();
    EXPECT_EQ(project.artifact("c.fake", "e"), element);

    EXPECT_FALSE(service().isUnanalyzedProject());
    service().reset();
    EXPECT_TRUE(service().isUnanalyzedProject());
}

TEST_F(ArtifactOperations, OpeningGoesThroughTheHandlerService) {
    service().openArtifact(element.getUuid());
    service().openArtifactOrThrow(a.getUuid());
    // An unknown uuid is ignored here, while openArtifactOrThrow() throws. Neither call reaches
    // the handler service.
    service().openArtifact(randomUuid());
    EXPECT_THROW(service().openArtifactOrThrow(randomUuid()),
                 Exception<artifacts::InvalidArtifact>);
    EXPECT_THAT(fake.calls, ElementsAre("open e", "open a.fake"));
}

TEST_F(ArtifactOperations, AMissingHandlerServiceIsShownToTheUserOnlyOnOpening) {
    // An embedded artifact serves as the example, since no handler service in this test takes its
    // type.
    const auto note = service().createEmbeddedArtifact(u"note", {});
    const auto noService = ThrowsId<artifact_service::NoServiceForArtifact>(u"note");

    EXPECT_THAT([&] { service().loadArtifact(note); }, noService);
    EXPECT_THAT([&] { service().closeArtifact(note.getId()); }, noService);
    // Checked before opening, because all three calls throw the same exception and the message
    // alone sets opening apart.
    EXPECT_THAT(project.messageKeys(), IsEmpty());

    EXPECT_THAT([&] { service().openArtifact(note.getUuid()); }, noService);
    EXPECT_THAT(project.messageKeys(), ElementsAre("NoServiceForArtifact"));
}

using Loading = ArtifactOperations;

TEST_F(Loading, OnlyWhoeverLoadedAFileClosesIt) {
    {
        auto first = service().loadArtifact(a.getUuid());
        // The file is loaded already, so this result does not own it. It is destroyed at once, and
        // the file must stay loaded.
        service().loadArtifact(a);
        // The duty to close passes to moved, so the end of the scope closes the file once and not
        // twice.
        const auto moved = std::move(first);
        EXPECT_EQ(moved.getID(), uuidToUString(a.getUuid()));
        EXPECT_THAT(fake.calls, ElementsAre("load a.fake"));
    }
    EXPECT_THAT(fake.calls, ElementsAre("load a.fake", "close a.fake"));
}

TEST_F(Loading, AssignmentReleasesTheFileThatWasHeld) {
    auto held = service().loadArtifact(a);
    // The right side is evaluated first, so b is loaded before a is released.
    held = service().loadArtifact(b);
    EXPECT_EQ(held.getArtifactUuid(), b.getUuid());
    EXPECT_THAT(fake.loaded, ElementsAre(u"b.fake"));

    held = {};
    EXPECT_THAT(fake.loaded, IsEmpty());
}

TEST_F(Loading, AFailedLoadClosesTheFileAndKeepsItsOwnError) {
    // Both steps throw, with different types, to tell which error reaches the caller. It has to be
    // the one from loading, as the later one would hide the cause.
    fake.on["load"] = [](auto&) { throw std::length_error("load"); };
    fake.on["close"] = [](auto&) { throw std::range_error("close"); };

    EXPECT_THROW(service().loadArtifact(a), std::length_error);
    // An element is no file, and the random uuid belongs to nothing. Both are refused before the
    // handler service is called, so the calls below show a.fake alone.
    for (const auto& noFile : {element.getUuid(), randomUuid()})
        EXPECT_THROW(service().loadArtifact(noFile), Exception<artifacts::InvalidArtifact>);

    EXPECT_THAT(fake.calls, ElementsAre("load a.fake", "close a.fake"));
}

TEST_F(Loading, AReleaseWorksAfterClosingAndIsHarmlessAfterTheService) {
    auto first = service().loadArtifact(a);
    auto second = service().loadArtifact(b);
    // Keeps the service alive past project.close(), so that the first release still has something
    // to work with.
    auto survivor = project.service();
    project.close();

    first = {};
    survivor.reset();
    // With the service gone, this release does nothing. That is why b.fake is still listed as
    // loaded below.
    second = {};

    EXPECT_THAT(fake.loaded, ElementsAre(u"b.fake"));
}

using EmbeddedArtifacts = ArtifactOperations;

TEST_F(EmbeddedArtifacts, TheyAreCreatedOnceAndSurviveReopening) {
    const auto uuid = service().createEmbeddedArtifact(u"note", {{u"key", u"first"}}).getUuid();
    EXPECT_THAT(
        [&] {
            // Refused because the address is taken. The data of the first artifact must not be
            // overwritten, which is checked after reopening.
            service().createEmbeddedArtifact(u"note", {{u"key", u"second"}});
        },
        ThrowsId<artifact_service::EmbeddedArtifactExists>(u"note"));
    project.close();
    project.update();

    const auto note = service().getEmbeddedArtifact(u"note");
    EXPECT_EQ(note.getUuid(), uuid);
    EXPECT_EQ(note.getType(), "atomic_file");
    EXPECT_EQ(note.getStorage(), service().getStorage("artifact_service_embedded"));
    EXPECT_EQ(note.getCustomData(u"key"), u"first");
    // It counts as analysed successfully although no handler has analysed it.
    EXPECT_EQ(note.getLastAnalysisStatus(), AnalysisStatusType::SUCCESS);
    EXPECT_EQ(note.getChecksum(), "");
}

TEST_F(EmbeddedArtifacts, DeletingByAddressLooksOnlyAtThemButByUuidAtAll) {
    const auto note = service().createEmbeddedArtifact(u"note", {});
    EXPECT_TRUE(service().deleteEmbeddedArtifact(u"note"));
    EXPECT_FALSE(note);
    // This address belongs to a file, and an address is looked up among embedded artifacts alone,
    // so nothing is deleted.
    EXPECT_FALSE(service().deleteEmbeddedArtifact(u"a.fake"));
    EXPECT_FALSE(service().deleteEmbeddedArtifact(randomUuid()));

    // A uuid is not limited in this way: the same file's artifact is deleted.
    EXPECT_TRUE(service().deleteEmbeddedArtifact(a.getUuid()));
    EXPECT_FALSE(a);
}

TEST_F(EmbeddedArtifacts, NothingIsLeftOfOneThatCouldNotBeCreated) {
    for (const auto* address : {u"", u"scope::note"})
        EXPECT_THROW(service().createEmbeddedArtifact(address, {}), std::invalid_argument);
    // A refused address must not leave a half-made artifact in the storage.
    EXPECT_THAT(service().getStorage("artifact_service_embedded").getArtifacts(),
                testing::IsEmpty());

    project.graph().close();
    EXPECT_THROW(service().createEmbeddedArtifact(u"note", {}), IUserException);
    // With the graph closed, looking one up gives an invalid artifact and does not throw.
    EXPECT_FALSE(service().getEmbeddedArtifact(u"note"));

    // The graph has to be open again before the storage can be removed, so that the next failure
    // comes from the missing storage and not from the closed graph.
    service().connectDatabase();
    project.graph().removeStorage(service().getStorage("artifact_service_embedded"));
    EXPECT_THROW(service().createEmbeddedArtifact(u"note", {}), std::logic_error);
    EXPECT_FALSE(service().getEmbeddedArtifact(u"note"));
}

// Saves records through a scratch graph. Each record is rebuilt there as an artifact, and the ones
// that fail come back with the status ERROR and the reason as their analysis info.
class UnsavedArtifacts : public ArtifactOperations {
protected:
    /// Each failure as "type [file type:file address/]address: reason".
    std::vector<std::string> save(const std::vector<AddressAndType>& records) {
        std::vector<std::string> failures;
        for (const auto& artifact : service().saveArtifacts(scratch, records)) {
            EXPECT_EQ(artifact.getModel(), scratch->getModel());
            EXPECT_EQ(artifact.getLastAnalysisStatus(), AnalysisStatusType::ERROR);
            auto text = artifact.getType() + ' ';
            // A file has no parent artifact, so the part in brackets appears for elements alone:
            // "fake_element fake_file:a.fake/e: disk full".
            if (const auto file = artifact.getParentArtifact())
                text += file.getType() + ':' + fl::i18n::to_string(file.getAddress()) + '/';
            failures.push_back(text + fl::i18n::to_string(artifact.getAddress() + u": " +
                                                          artifact.getLastAnalysisInfo()));
        }
        return failures;
    }

    gdb::Graph::SharedPtr scratch = std::make_shared<gdb::Graph>();
};

TEST_F(UnsavedArtifacts, AFailedSaveIsReturnedAndTheOthersGoOn) {
    const std::vector records{AddressAndType(element), AddressAndType(b), AddressAndType(a)};
    // Taken with uuids, so that even an artifact replaced by an equal one would show as a change.
    const auto before = graphText(project.graph(), Uuids::Shown);
    fake.on["save"] = [](ArtifactHandler& handler) {
        if (handler.getArtifact().getIsElement())
            throw std::runtime_error("disk full");
        if (handler.getArtifact().getAddress() == u"b.fake")
            throw 7;
    };

    EXPECT_THAT(save(records),
                ElementsAre("fake_element fake_file:a.fake/e: disk full", "fake_file b.fake: "));
    EXPECT_THAT(fake.calls, ElementsAre("save e", "save b.fake", "save a.fake"));
    EXPECT_EQ(graphText(project.graph(), Uuids::Shown), before);

    // The same scratch graph is used again; failures of the first save must not return with the
    // second.
    fake.on.clear();
    EXPECT_THAT(save(records), IsEmpty());
}

TEST_F(UnsavedArtifacts, ARecordThatCannotBeRebuiltIsAFailureToo) {
    // Two ways for a record to fail before any save: a type that no service handles, and a parent
    // address that leads to no artifact.
    AddressAndType oddType(a);
    oddType.type = "odd";
    AddressAndType outside(element);
    outside.parentAddress = u"/elsewhere/a.fake";
    LogCapture log("ArtifactSaveOperation");

    const auto unsupported = AllOf(StartsWith("odd a.fake: "), HasSubstr("no handler service"));
    // The good record stands between bad ones to show that it is still saved. The odd record is
    // given twice and fails twice, in the order of the records.
    EXPECT_THAT(save({oddType, AddressAndType(a), outside, oddType}),
                ElementsAre(unsupported,
                            AllOf(StartsWith("fake_element fake_file:/elsewhere/a.fake/e: "),
                                  HasSubstr("has no artifact")),
                            unsupported));

    EXPECT_THAT(fake.calls, ElementsAre("save a.fake"));
    EXPECT_THAT(log.lines(),
                ElementsAre("ERROR Unsupported artifact type odd.",
                            "DEBUG Failed to create Artifact with type fake_element and address e.",
                            "ERROR Unsupported artifact type odd."));
}

TEST_F(UnsavedArtifacts, EveryServiceIsAskedInTheOrderOfItsId) {
    // These are created after the fixture's service and yet are asked before it, so the order does
    // not come from creation. The address z.early coming ahead of a.fake shows that it does not
    // come from the addresses either.
    FakeHandlerService broken("broken");
    FakeHandlerService early("early");
    // The first service asked throws. That is logged, and the other two are still asked.
    broken.dirty = [](auto&) -> std::vector<Artifact> { throw std::runtime_error("no editor"); };
    early.dirty = [](ArtifactFactory& factory) {
        return std::vector{factory.createFile("early_file", u"z.early", {})};
    };
    fake.dirty = [](ArtifactFactory& factory) {
        return std::vector{factory.createFile("fake_file", u"a.fake", {})};
    };
    // Left in the scratch graph on purpose: the search has to empty it first, or old artifacts
    // would pass for unsaved ones.
    const auto leftOver = scratch->addArtifact(b);
    LogCapture log("DirtyArtifactDetection");

    const auto dirty = service().getDirtyArtifacts(scratch);

    EXPECT_FALSE(leftOver);
    EXPECT_EQ(dirty, scratch->getAllFileArtifacts());
    // Stops the test here if the count is wrong, as the next lines index into the messages.
    ASSERT_EQ(project.messages.size(), 2u);
    EXPECT_EQ(project.messages[0].getId(), handler_services::UnsavedChanges(u"z.early"));
    EXPECT_EQ(project.messages[1].getId(), handler_services::UnsavedChanges(u"a.fake"));
    EXPECT_THAT(
        log.lines(),
        ElementsAre("ERROR Error while searching dirty files with service broken. no editor."));
}

TEST_F(UnsavedArtifacts, AProjectsGraphIsNoScratchGraph) {
    TestProject onFile;
    const auto fileGraph = onFile.service()->getGraph();
    TestProject inMemory(R"({"name": "In memory"})", TestProject::Database::Memory);
    inMemory.write("kept.txt", "");
    inMemory.update();

    // The fixture's own graph, that of another project, one held in memory, and none at all. Each
    // is refused by both calls.
    for (const auto& graph : {service().getGraph(), fileGraph, inMemory.service()->getGraph(),
                              gdb::Graph::SharedPtr()}) {
        EXPECT_THROW(service().getDirtyArtifacts(graph), std::invalid_argument);
        EXPECT_THROW(service().saveArtifacts(graph, {}), std::invalid_argument);
    }
    // The search empties the graph it is given, so a refusal has to come before anything is
    // removed.
    EXPECT_TRUE(element);
    EXPECT_TRUE(inMemory.artifact("kept.txt"));
}

} // namespace

} // namespace alm::test
