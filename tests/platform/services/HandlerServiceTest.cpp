/*
 * Checks how handler services are looked up, and how the base classes of factories and handlers
 * create artifacts and pass on requests to open them. The lookup test fills a manager of its own
 * with stubs that carry nothing but a description. The other tests share a fixture whose factory
 * takes its storage from the project's model but puts what it creates into a separate scratch
 * graph.
 */
#include "common/TempFolder.h"
#include "foundation/Messages.h"
#include "services/HandlerServiceManager.h"
#include "services/StorageFactory.h"

#include <gmock/gmock.h>

namespace alm::test {

namespace {

using namespace testing;

struct NotesFactory : ArtifactFactory {
    using ArtifactFactory::ArtifactFactory;
    // An empty type stands for a file that this factory does not handle, which is what the
    // refusals below rely on.
    std::string getFileType(const std::u16string& address) override {
        return address.ends_with(u".notes") ? "notes" : "";
    }
};

struct NotesHandler : ArtifactHandler {
    using ArtifactHandler::ArtifactHandler;
    void analyze() override {}
};

// Looking up a service needs only its metadata, so both create methods return null.
struct DescribedService : IHandlerService {
    explicit DescribedService(HandlerServiceMetaData::Description description)
        : metaData(std::move(description)) {}

    const HandlerServiceMetaData& getMetaData() const override { return metaData; }
    std::unique_ptr<ArtifactFactory> createArtifactFactory(const ArtifactStorage&,
                                                           const gdb::Graph::SharedPtr&) override {
        return nullptr;
    }
    std::shared_ptr<ArtifactHandler> createArtifactHandler(const Artifact&,
                                                           const gdb::Graph::SharedPtr&) override {
        return nullptr;
    }

    HandlerServiceMetaData metaData;
};

TEST(InstalledServices, AreFoundByTypeAndByExtensionWithTheCatchAllLast) {
    HandlerServiceManager manager;
    const auto install = [&](HandlerServiceMetaData::Description description) {
        HandlerServiceManager::ServicePtr service =
            std::make_shared<DescribedService>(std::move(description));
        manager.install(service);
        return service;
    };
    const auto any = install({"any", {"*"}, {"file"}});
    install({"notes", {"old"}, {"notes"}});
    const auto second = install({"second", {"notes", "*"}, {"notes"}});
    // Has the same name as the service installed second and replaces it, so the extension "old"
    // then finds only the two catch-all services.
    const auto notes = install({"notes", {"notes"}, {"notes"}, {"note"}});

    // The service named second matches both by "notes" and by "*", yet is listed once, among the
    // exact matches and ahead of the pure catch-all.
    EXPECT_THAT(manager.getServicesByExtension("notes"), ElementsAre(notes, second, any));
    EXPECT_THAT(manager.getServicesByExtension("old"), ElementsAre(any, second));
    EXPECT_TRUE(manager.isServiceByExtension(""));
    EXPECT_EQ(manager.getServiceByType("notes"), notes);
    EXPECT_EQ(manager.getServiceByType("note"), notes);

    manager.uninstall("any");
    manager.uninstall("second");
    // This can only be checked once both services with "*" are gone, as they match any extension.
    // What is left shows that case matters: "Notes" is not "notes".
    EXPECT_FALSE(manager.isServiceByExtension("Notes"));
    EXPECT_FALSE(manager.isServiceByType("file"));
    // Four were installed, one of them was replaced and two were uninstalled, which leaves one.
    EXPECT_THAT(manager.getInstalledServicesMetaData(), SizeIs(1));
}

class HandlerBaseClasses : public Test {
protected:
    // The opener belongs to the process-wide manager and may refer to a test's local variables, so
    // it must not outlast the test.
    ~HandlerBaseClasses() override { HandlerServiceManager::get().setOpener({}); }

    // The order of these members matters: the storage needs the folder and the project's model,
    // and the factory needs the storage and the scratch graph.
    TempFolder folder;
    gdb::Graph project;
    ArtifactStorage storage =
        StorageFactory(project.getModel())
            .createStorage(StorageFactory::fileStorageType, "id", {{u"address", folder.path("")}});
    gdb::Graph::SharedPtr scratch = std::make_shared<gdb::Graph>();
    NotesFactory factory{storage, scratch};
};

TEST_F(HandlerBaseClasses, AFactoryCreatesEachArtifactOnceInItsOwnGraph) {
    const auto file = factory.createFile("notes", folder.path("a/b.notes"), {{u"key", u"value"}});
    EXPECT_EQ(file.getAddress(), u"a/b.notes");
    EXPECT_EQ(file.getLabel(), u"b.notes");
    EXPECT_EQ(file.getCustomData(u"key"), u"value");
    // The absolute path above and this relative address name the same file, so the existing
    // artifact comes back.
    EXPECT_EQ(factory.try_createFile("notes", u"a/b.notes", {}), file);
    EXPECT_THAT(project.getAllFileArtifacts(), IsEmpty());

    const auto element = factory.try_createElement("note", u"first", file, {});
    EXPECT_EQ(element.getParentArtifact(), file);
    EXPECT_EQ(factory.try_createElement("note", u"first", file, {}), element);
}

TEST_F(HandlerBaseClasses, AFactoryRefusesWhatIsNotItsOwn) {
    EXPECT_FALSE(factory.try_createFile("notes", u"../b.notes", {}));
    EXPECT_FALSE(factory.try_createFile("notes", u"b.text", {}));
    // The factory's own type for b.text is empty too, so comparing the two types would let this
    // through; an empty type has to be refused in its own right.
    EXPECT_FALSE(factory.try_createFile("", u"b.text", {}));
    EXPECT_THROW(factory.createFile("notes", u"../b.notes", {}), std::invalid_argument);
    // Checked before the valid file below is created, as that one does go into the scratch graph.
    EXPECT_THAT(scratch->getAllFileArtifacts(), IsEmpty());
    const auto file = factory.createFile("notes", u"b.notes", {});
    EXPECT_FALSE(factory.try_createElement("note", u"", file, {}));
}

TEST_F(HandlerBaseClasses, OpeningGoesToTheHostsOpener) {
    const auto file = factory.createFile("notes", u"b.notes", {});
    const auto element = factory.try_createElement("note", u"first", file, {});
    // Without an opener the request fails with an exception instead of being dropped.
    EXPECT_THROW(NotesHandler(file, scratch).open(), Exception<handler_services::NoOpener>);

    std::vector<std::pair<std::u16string, std::u16string>> opened;
    HandlerServiceManager::get().setOpener(
        [&](const auto& path, const auto& address) { opened.emplace_back(path, address); });
    NotesHandler(file, scratch).open();
    // The graph passed here is a new, empty one, so opening must get by with what the element
    // itself knows.
    NotesHandler(element, std::make_shared<gdb::Graph>()).open();

    const auto path = folder.path("b.notes");
    // The opener gets the absolute path of the file in both cases. The second value is empty for
    // the file itself and the element's address for an element.
    EXPECT_THAT(opened, ElementsAre(Pair(path, u""), Pair(path, u"first")));
}

} // namespace

} // namespace alm::test
