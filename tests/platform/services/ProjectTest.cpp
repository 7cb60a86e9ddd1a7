/*
 * Opens, edits and closes projects in a temporary folder and checks the settings, search path,
 * errors and listener calls that result. Opening goes through the platform class, which registers
 * the project; an edit takes effect when the main loop is pumped. Open projects and the search
 * path are shared by the whole process, so the fixture closes all projects after each test. The
 * failure tests check that a bad file opens nothing and that a project already open keeps its last
 * good settings.
 */
#include "common/LogCapture.h"
#include "common/TempFolder.h"
#include "common/ThrowsId.h"
#include "foundation/File.h"
#include "foundation/MainLoop.h"
#include "foundation/Messages.h"
#include "model/Model.h"
#include "services/ProjectService.h"
#include "services/ProjectServicePlatform.h"
#include "services/SearchPath.h"
#include "services/ServiceConnector.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <thread>

namespace alm::test {

namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using fl::filesystem::to_text;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using testing::ThrowsMessage;
using utils::MainLoop;
using Platform = ProjectServicePlatform;
using InvalidProjectFile = Exception<project_except::InvalidProjectFile>;

struct Service : IProjectLifecycleService {
    explicit Service(std::function<void()> onClosed = [] {})
        : IProjectLifecycleService({}), onClosed(std::move(onClosed)) {}

    nlohmann::json serviceCallImpl(const std::string&, const nlohmann::json&,
                                   const std::shared_ptr<OperationStatus>&) override {
        return {};
    }
    void initializeImpl() override {}
    void onProjectClosed() override { onClosed(); }

    std::function<void()> onClosed;
};

// Copies the process-wide list, which holds the folders of all open projects and not just those of
// one.
std::vector<std::u16string> searchPath() {
    return *Zdispatcher::getDispatcher().GetMainSearchPathManager().getSearchPath();
}

class Projects : public testing::Test {
protected:
    // Runs before the members are destroyed, so the projects close while their folder, the watcher
    // and the error list still exist.
    ~Projects() override { Platform::closeAll(); }

    void write(std::string_view settings) { folder.write("p/alm-project.json", settings); }
    void edit(std::string_view settings) {
        write(settings);
        MainLoop::processEvents();
    }
    ProjectService::SharedPtr open(std::string_view settings) {
        write(settings);
        // Has to come first: ProjectService::get only finds a project that is already open and
        // gives null otherwise.
        Platform::get(root);
        return ProjectService::get(root);
    }
    std::u16string name() const { return ProjectService::get(root)->getAdapter().getName(); }
    /// Opens the project with a service that collects the ids of the errors shown to the user.
    void openWatched(std::string_view settings) {
        open(settings);
        // Connected before the project gets the service, so no error sent through it is missed.
        watcher->onAnyUserNotification(
            [this](const auto& error) { errors.push_back(error.getId()->key); });
        Platform::get(root)->setArtifactService(watcher);
    }

    TempFolder folder;
    const std::shared_ptr<Service> watcher = std::make_shared<Service>();
    std::vector<std::string> errors;
    const fs::path root = folder.root() / "p";
    const fs::path file = root / "alm-project.json";
};

TEST_F(Projects, EveryKeyHasADefaultAndAnUnknownOneIsOnlyWarnedAbout) {
    LogCapture log;
    // The key is spelt with a small p, so it counts as unknown. The search path then defaults to
    // the root, and the one warning names the key.
    const auto project = open(R"({"searchpath": ["a"]})");
    EXPECT_EQ(name(), u"p");
    EXPECT_EQ(project->getAdapter().getDerivedDataFolder(), root / ".alm");
    EXPECT_FALSE(project->getSoftwareClassifier(ProjectService::unitClassifierKey).isComplete());
    EXPECT_THAT(searchPath(), ElementsAre(to_text(root)));
    EXPECT_THAT(log.lines(), ElementsAre(AllOf(StartsWith("WARN"), HasSubstr("searchpath"))));
}

TEST_F(Projects, SettingsAreReadAndTheirPathsNormalised) {
    // Leads back to the project itself, so "../link/c" below must come out as p/c.
    fs::create_symlink("p", folder.root() / "link");
    const auto project = open(R"({
        "name": "Größe",
        "searchPath": ["b/", "./a/x/..", ".", "b", "../beside", "../link/c"],
        "derivedFolders": ["./out//gen/", "."],
        "classifiers": {"unit": ["Role", "Unit"], "component": ["Kind", "Part"]},
        "labels": {"./a/m.model": {"Role": "Unit"}}})");
    const auto& adapter = project->getAdapter();

    EXPECT_EQ(name(), u"Größe");
    // Six entries give five folders: "b/" and "b" are the same, "./a/x/.." becomes p/a and "." the
    // root. The order is that of first mention, and none of the folders has to exist.
    EXPECT_THAT(searchPath(), ElementsAre(folder.path("p/b"), folder.path("p/a"), folder.path("p"),
                                          folder.path("beside"), folder.path("p/c")));
    EXPECT_EQ(project->getSoftwareClassifier(ProjectService::componentClassifierKey),
              (SoftwareClassifier{u"Kind", u"Part"}));
    EXPECT_TRUE(adapter.hasLabel(u"a/m.model", u"Role", u"Unit"));
    EXPECT_FALSE(adapter.hasLabel(u"a/m.model", u"Role", u"Component"));
    EXPECT_FALSE(adapter.hasLabel(u"a/m.model", u"", u""));

    const auto model = qf::zero::Model::create();
    const auto storages = adapter.createStorages(model);
    ASSERT_EQ(storages.size(), 1U);
    // The id is made from two fixed names and not from the root, so it does not depend on where
    // the project lies.
    EXPECT_EQ(storages[0].getUuid(), ArtifactStorage::createId("file_storage", "project"));
    // Addresses are relative to the root, so "." becomes the empty one.
    EXPECT_THAT(storages[0].getDerivedFolders(), ElementsAre(u"out/gen", u""));
}

TEST_F(Projects, AMalformedFileIsRefusedWithItsNameAndThePlace) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "line 1, column 1"},
        {"{\n \"name\" 1}", "line 2, column 9"},
        {"{}\0{"s, "line 1, column 3"},
        {std::string(100'000, '['), "nested too deeply"},
        {"{}" + std::string(16 << 20, ' '), "too large"},
        {"[]", "the top level must be an object"},
        {R"({"name": null})", "name must be a string"},
        {R"({"searchPath": "a"})", "searchPath must be an array"},
        {R"({"searchPath": ["a", 1]})", "searchPath[1] must be a string"},
        {R"({"searchPath": ["a\u0000"]})", "searchPath[0] must be a path"},
        {R"({"derivedFolders": ["a/../../b"]})", "derivedFolders[0] must be a relative path"},
        {R"({"derivedFolders": ["/"]})", "derivedFolders[0] must be a relative path"},
        {R"({"classifiers": {"unit": ["Role"]}})", "classifiers.unit must be a pair"},
        {R"({"labels": {".": {}}})", R"(labels["."] must be the path of a file)"},
        {R"({"labels": {"a": {"Role": 1}}})", R"(labels["a"].Role must be a string)"},
    };
    for (const auto& [text, reason] : cases) {
        write(text);
        EXPECT_THAT(
            [&] { Platform::get(root); },
            ThrowsMessage<InvalidProjectFile>(AllOf(HasSubstr(file.native()), HasSubstr(reason))));
    }
    fs::remove(file);
    // Opening a FIFO for reading normally blocks until there is a writer, so a plain read would
    // hang here. The regular file is removed first because mkfifo fails on a name that exists.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_THROW(GlobalProjectFactory::get().createAdapter(root), InvalidProjectFile);

    // None of the failed attempts may leave a registered project or a search path entry behind.
    EXPECT_FALSE(Platform::isPlatform(root));
    EXPECT_THAT(searchPath(), IsEmpty());
}

// What a link leads to is no part of the project, and may be anybody's file.
TEST_F(Projects, AProjectFileThatIsALinkIsRefusedWithoutReadingIt) {
    folder.write("secret.json", "secret, and no JSON");
    folder.write("named.json", R"({"name": "Outside"})");
    folder.write("p/inside.json", R"({"name": "Inside"})");
    // The targets are a file that is no JSON, a valid one outside the project, a missing one and a
    // valid one inside it. The kind of target makes no difference, as being a link is enough.
    for (const char* target :
         {"../secret.json", "../named.json", "../missing.json", "inside.json"}) {
        SCOPED_TRACE(target);
        fs::create_symlink(target, file);
        const auto refused = ThrowsId<project_except::LinkedProjectFile>(to_text(file));
        EXPECT_THAT([&] { Platform::get(root); }, refused);
        EXPECT_THAT([&] { GlobalProjectFactory::get().createAdapter(root); }, refused);
        // The word is in both the name and the text of the first target, so it would show up if
        // the message quoted either.
        EXPECT_THAT(
            [&] { Platform::get(root); },
            ThrowsMessage<Exception<project_except::LinkedProjectFile>>(Not(HasSubstr("secret"))));
        EXPECT_FALSE(Platform::isPlatform(root));
        // Creating the next link would throw if this one were still there.
        fs::remove(file);
    }
    EXPECT_THAT(searchPath(), IsEmpty());
}

TEST_F(Projects, EverySpellingOfTheRootGivesOneProjectAndOtherFoldersNone) {
    write("{}");
    fs::create_symlink("p", folder.root() / "link");
    EXPECT_TRUE(GlobalProjectFactory::get().createAdapter(root));
    // Creating an adapter reads the settings but does not open the project.
    EXPECT_FALSE(ProjectService::get(root));

    const auto project = Platform::get(folder.root() / "link");
    EXPECT_EQ(project->getRootFolder(), root);
    // The empty component adds a trailing slash, and the last spelling is relative to the working
    // directory.
    for (const auto& spelling : {root, root / "", root / "../p/.", fs::relative(root)})
        EXPECT_EQ(Platform::find(spelling), project) << spelling;
    // The parent, a missing folder, the project file itself and the empty path all give null and
    // no exception.
    for (const auto& other : {folder.root(), root / "missing", file, fs::path()}) {
        EXPECT_FALSE(Platform::get(other)) << other;
        EXPECT_FALSE(GlobalProjectFactory::get().createAdapter(other)) << other;
    }
}

TEST_F(Projects, NoWayOfSavingIsMissed) {
    open(R"({"name": "a"})");
    const auto mtime = fs::last_write_time(file);
    for (int round = 0; round < 200; ++round) {
        // The first edits meet a stamp that is trusted. The rest come so fast that many share one
        // tick of the clock for file times.
        while (round < 2 && !fl::filesystem::FileStamp::of(file)->isSettled())
            std::this_thread::yield();
        MainLoop::processEvents();

        // Runs from b to u and starts again, so each round differs from the one before and the
        // first differs from "a". The text keeps its length, so the size of the file does not give
        // the edit away.
        const char letter = 'b' + round % 20;
        const auto settings = R"({"name": ")"s + letter + R"("})";
        // Every fifth round moves another file into place; the others write to the existing one.
        if (round % 5 == 0) {
            folder.write("new", settings);
            folder.move("new", "p/alm-project.json");
        } else {
            write(settings);
        }
        // Puts the old modification time back, so a check of that time alone would miss the edit.
        fs::last_write_time(file, mtime);
        MainLoop::processEvents();
        ASSERT_EQ(name(), std::u16string(1, letter)) << round;
    }
}

TEST_F(Projects, AnEditCallsTheListenersOfWhatChanged) {
    const auto project = open("{}");
    std::vector<std::string> calls;
    project->onSoftwareClassifierChanged([&](const auto&) { calls.push_back("classifier"); });
    project->getObserver()->onLabelChanged([&] { calls.push_back("label"); });
    project->onStoragesChanged([&] {
        calls.push_back("storages");
        // Pumps the loop from inside a listener, which must not make the same change be reported
        // again.
        MainLoop::processEvents();
    });

    // Neither the name nor the search path has a listener here, so this edit adds no call.
    edit(R"({"name": "other", "searchPath": ["a"]})");
    EXPECT_THAT(searchPath(), ElementsAre(folder.path("p/a")));
    edit(R"({"labels": {"a": {"Role": "Unit"}}})");
    edit(R"({"labels": {"a": {"Role": "Unit"}}, "derivedFolders": ["out"]})");
    // "out/" is the same folder as "out", so the storages stay as they are. The new classifier and
    // the dropped labels account for the last two calls.
    edit(R"({"derivedFolders": ["out/"], "classifiers": {"component": ["Role", "Part"]}})");
    EXPECT_THAT(calls, ElementsAre("label", "storages", "classifier", "label"));
}

TEST_F(Projects, ABrokenEditIsReportedOnceAndTheLastGoodSettingsStay) {
    openWatched(R"({"name": "good"})");
    LogCapture log;

    edit("{");
    // The file is still broken but has not changed, so this second pass must not report it again.
    MainLoop::processEvents();
    // For an open project the adapter carries the last good settings, although the file cannot be
    // parsed at this point.
    EXPECT_EQ(GlobalProjectFactory::get().createAdapter(root)->getName(), u"good");
    // A missing file is a new fault with the same id, so it adds a second error, again only one
    // for two passes.
    fs::remove(file);
    MainLoop::processEvents();
    MainLoop::processEvents();
    EXPECT_EQ(name(), u"good");
    edit(R"({"name": "mended"})");

    EXPECT_EQ(name(), u"mended");
    EXPECT_THAT(errors, ElementsAre("InvalidProjectFile", "InvalidProjectFile"));
    EXPECT_THAT(log.lines(), ElementsAre(StartsWith("ERROR"), StartsWith("ERROR")));
}

TEST_F(Projects, AProjectFileThatBecomesALinkIsReportedOnceAndTheLastGoodSettingsStay) {
    openWatched(R"({"name": "good"})");

    folder.write("outside.json", R"({"name": "outside"})");
    fs::remove(file);
    fs::create_symlink("../outside.json", file);
    MainLoop::processEvents();
    // Editing the target must neither change the name nor report the link a second time.
    folder.write("outside.json", R"({"name": "outside, edited"})");
    MainLoop::processEvents();
    EXPECT_EQ(name(), u"good");
    // Without this, the edit would write through the link into outside.json. The loop is not
    // pumped in between, so the gap is not reported as a missing file.
    fs::remove(file);
    edit(R"({"name": "mended"})");

    EXPECT_EQ(name(), u"mended");
    EXPECT_THAT(errors, ElementsAre("LinkedProjectFile"));
}

TEST_F(Projects, ClosingReleasesTheServiceAndOnlyThisProjectsFolders) {
    // The folder q is on the search path twice over, from this project and as the default of the
    // project in q. Closing this one must leave the other's entry.
    open(R"({"searchPath": [".", "../q"]})");
    folder.write("q/alm-project.json", "{}");
    Platform::get(folder.root() / "q");
    const auto project = Platform::get(root);
    int closings = 0;
    project->setArtifactService(std::make_shared<Service>([&] { ++closings; }));

    // Closing has to work even though the root is gone from the disk.
    folder.remove("p");
    Platform::close(root / "");
    // A second close does nothing, so the service hears of it just once.
    Platform::close(root);
    // Brings the file back with new settings, which the closed project must not pick up.
    edit(R"({"searchPath": ["late"]})");

    EXPECT_EQ(closings, 1);
    EXPECT_FALSE(project->getArtifactService());
    EXPECT_THAT(searchPath(), ElementsAre(folder.path("q")));
    EXPECT_THROW(project->setArtifactService(std::make_shared<Service>()),
                 Exception<project_except::InvalidServicePlatform>);
    // Opening again makes a new project; the old one is still held here, so the two cannot share
    // an address.
    EXPECT_NE(Platform::get(root), project);
}

TEST_F(Projects, ThreadsThatOpenAProjectAtOnceShareIt) {
    write("{}");
    std::vector<Platform::SharedPtr> projects(4);
    std::vector<std::jthread> threads;
    // The vector has its full size from the start, so each thread assigns to an element of its
    // own.
    for (auto& project : projects)
        threads.emplace_back([&] { project = Platform::get(root); });
    threads.clear();

    EXPECT_THAT(projects, testing::Each(Platform::find(root)));
    // One close is enough to empty the search path, so the four calls did not add up to four
    // openings.
    Platform::close(root);
    EXPECT_THAT(searchPath(), IsEmpty());
}

TEST(ProjectsDeathTest, OpenProjectsAreClosedAtExit) {
    // A new process: a forked one would leave the projects to its parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto openAndExit = [] {
        {
            // The inner block ends before std::exit, which does not destroy local objects, so the
            // folder is already gone when the project is closed.
            const TempFolder folder;
            folder.write("alm-project.json", "{}");
            // The callback captures nothing, as it runs during exit when the locals no longer
            // exist. It writes to stderr because that is the output EXPECT_EXIT matches.
            Platform::get(folder.root())->setArtifactService(std::make_shared<Service>([] {
                std::fputs("closed", stderr);
            }));
        }
        std::exit(0);
    };
    EXPECT_EXIT(openAndExit(), testing::ExitedWithCode(0), "closed");
}

} // namespace

} // namespace alm::test
