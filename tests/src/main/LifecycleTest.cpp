/*
 * Opens, closes, copies and damages a project's database folder and checks which service calls
 * still work, which are refused with which message, and what is left on disk. Tests reopen a
 * project after closing it, because what the graph then holds must come from the database file. A
 * crash is played by a child process that records evidence and leaves through ::_exit with the
 * project open, so that the log stays behind for the parent to link or remove. The thread tests
 * take the part of the main thread: they attach a main loop, wait until other threads have posted
 * work, and then process events by hand.
 */
#include "common/InChild.h"
#include "common/LogCapture.h"
#include "common/OwnCopy.h"
#include "common/ScopedFlag.h"
#include "common/ThrowsId.h"
#include "common/Watches.h"
#include "foundation/MainLoop.h"
#include "foundation/MessageCatalog.h"
#include "foundation/Text.h"
#include "project/Task.h"
#include "project/TestProject.h"
#include "services/ProjectServicePlatform.h"
#include "support/Messages.h"
#include "support/ModelLookups.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <nlohmann/json.hpp>

#include <semaphore>
#include <set>

namespace alm::test {

namespace {

using std::filesystem::exists;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Not;
using testing::ThrowsMessage;
using utils::MainLoop;

class Lifecycle : public testing::Test {
protected:
    ProjectServicePlatform::SharedPtr platform() {
        return ProjectServicePlatform::get(project.root());
    }

    TestProject project;
    std::u16string root = fl::filesystem::to_text(project.root());
};

TEST_F(Lifecycle, AProjectHasOneServiceWhichIsInitialisedOnDemand) {
    // With false the service is handed out without being initialised: it has no graph, and a call
    // that needs one throws.
    const auto service = ArtifactService::get(platform(), false);
    EXPECT_EQ(ArtifactService::get(platform(), false), service);
    EXPECT_EQ(service->getGraph(), nullptr);
    EXPECT_THROW(service->findArtifact(u"a"), std::logic_error);

    // Asking by folder initialises the very object that was handed out before, so a pointer taken
    // early goes on to be the project's service.
    EXPECT_EQ(ArtifactService::get(project.root()), service);
    const auto graph = service->getGraph();
    EXPECT_TRUE(exists(project.root() / ".alm/artifacts.vxr"));
    EXPECT_EQ(ArtifactService::get(project.root())->getGraph(), graph);
}

TEST_F(Lifecycle, AFolderThatIsNoProjectHasNoServiceAndTheErrorNamesItAndSaysWhy) {
    using namespace project_except;
    const auto why = [](const resource_core::BaseMsgID& reason) {
        return fl::i18n::MessageCatalog::get_message(reason);
    };
    const TempFolder folder;
    folder.write("file.txt", "");
    const auto path = fl::filesystem::to_text(folder.root());
    // A path below a file counts as a missing folder, as "file.txt/x" shows. "a/../." is named as
    // the folder itself: the dots are resolved although no "a" exists.
    const struct {
        fl::filesystem::upath asked;
        std::u16string named;
        std::u16string reason;
    } cases[] = {
        {folder.root(), path, why(NoProjectFile())},
        {folder.root() / "no/such/folder", path + u"/no/such/folder", why(NoSuchFolder())},
        {folder.root() / "file.txt", path + u"/file.txt", why(NotAFolder())},
        {folder.root() / "file.txt/x", path + u"/file.txt/x", why(NoSuchFolder())},
        {folder.root() / "a/../.", path, why(NoProjectFile())},
    };
    for (const auto& [asked, named, reason] : cases) {
        SCOPED_TRACE(asked);
        EXPECT_THAT([&] { ArtifactService::get(asked); },
                    ThrowsId<InvalidServicePlatform>(named, reason));
    }
    EXPECT_THAT([&] { ArtifactService::get(nullptr, true); },
                ThrowsId<InvalidServicePlatform>(u"", why(NoSuchFolder())));
    EXPECT_THAT([&] { std::make_shared<ArtifactService>(folder.root())->initialize(); },
                ThrowsId<InvalidServicePlatform>(path, why(NoProjectFile())));

    // Opening and closing leaves a folder that is a project but not an open one, which has a
    // reason of its own.
    project.service();
    project.close();
    EXPECT_THAT([&] { std::make_shared<ArtifactService>(project.root())->initialize(); },
                ThrowsId<InvalidServicePlatform>(root, why(ProjectNotOpen())));
    EXPECT_THAT(Exception<InvalidServicePlatform>(
                    InvalidServicePlatform(path + u"/no/such/folder", why(NoSuchFolder())))
                    .text(),
                HasSubstr("There is no project at '" + folder.root().string() +
                          "/no/such/folder'. The folder does not exist."));

    // For a folder without a project the answer is empty and nothing is logged. A project file
    // that cannot be parsed also gives an empty answer, but with an error in the log.
    LogCapture log("ArtifactService");
    EXPECT_EQ(ArtifactService::getDatabaseLocation(folder.root()), "");
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(Lifecycle, TheGraphIsInMemoryOnlyWhenThatIsAskedFor) {
    const auto service = ArtifactService::get(platform(), false);
    // This object has no project behind it. connectDatabase must throw here instead of going over
    // to a graph in memory, which has to be asked for by the flag.
    const auto outside = std::make_shared<ArtifactService>(project.root() / "folder");
    EXPECT_THAT([&] { outside->connectDatabase(); },
                ThrowsId<artifact_service::NoDatabaseLocation>(root + u"/folder"));

    const ScopedFlag inMemory(ArtifactService::GblStartupCfg_MemoryGraphOnly, true);
    service->initialize();
    EXPECT_NE(service->getGraph(), nullptr);
    EXPECT_FALSE(exists(project.root() / ".alm"));
}

TEST_F(Lifecycle, AMalformedProjectFileHasNoDatabaseLocation) {
    project.write("alm-project.json", "{");
    LogCapture log("ArtifactService");

    EXPECT_EQ(ArtifactService::getDatabaseLocation(project.root()), "");
    EXPECT_THAT(log.lines(), ElementsAre("ERROR Cannot get database location."));
}

TEST_F(Lifecycle, LeftOverTestResultsGoOnceThereIsADatabase) {
    // Near misses that must stay: the extension in capitals, another extension, a file in a
    // subfolder, and a file in a folder whose own name has the extension.
    const std::string others[] = {"a.VQTSRF", "a.txt", "sub/a.vqtsrf", "b.vqtsrf/a"};
    for (const auto& name : others)
        project.write(".alm/vqtest/" + name, "");
    project.write(".alm/vqtest/a.vqtsrf", "");
    const auto folder = project.root() / ".alm/vqtest";

    // There was no database when this first opening began, so the result file is kept. The second
    // opening finds one and clears the file away.
    project.service();
    EXPECT_TRUE(exists(folder / "a.vqtsrf"));

    project.close();
    project.service();
    EXPECT_FALSE(exists(folder / "a.vqtsrf"));
    for (const auto& name : others)
        EXPECT_TRUE(exists(folder / name)) << name;
}

TEST_F(Lifecycle, LinksInsideTheDerivedFolderAreNotFollowed) {
    const TempFolder elsewhere;
    elsewhere.write("results/a.vqtsrf", "");
    // This first opening creates the database. Without one, the second would not clear up result
    // files, and the link would not be put to the test.
    project.service();
    project.close();
    create_directory_symlink(elsewhere.root() / "results", project.root() / ".alm/vqtest");
    project.service();
    project.close();
    EXPECT_TRUE(exists(elsewhere.root() / "results/a.vqtsrf"));

    // The dangling link comes first, while its target does not exist: creating the lock file
    // through it would make the target. The last check would show this, and in the second round it
    // shows that an existing target is not removed.
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "to nothing" : "to a file");
        project.remove(".alm/artifacts.vxr.lock");
        if (!dangling)
            elsewhere.write("lock", "");
        create_symlink(elsewhere.root() / "lock", project.root() / ".alm/artifacts.vxr.lock");
        EXPECT_THAT([&] { project.service(); },
                    ThrowsId<database::LinkedLock>(project.path(".alm/artifacts.vxr.lock")));
        EXPECT_EQ(exists(elsewhere.root() / "lock"), !dangling);
    }
}

// A link is named, and what it leads to is left as it is. So is `.alm`: no lock file is made.
TEST_F(Lifecycle, ALinkThatTheDatabaseCannotBeOpenedThroughIsNamed) {
    // symlink_status looks at the link and not at what it leads to, so a linked `.alm` gives an
    // empty set and its target is not read.
    const auto derivedFolder = [&] {
        std::set<std::string> names;
        const auto folder = project.root() / ".alm";
        if (is_directory(std::filesystem::symlink_status(folder))) {
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.insert(entry.path().filename());
        }
        return names;
    };
    // The matcher, and with it the link, is made before this is called, so the names taken as
    // "before" already include the link.
    const auto refuses = [&](const auto& matcher) {
        const auto before = derivedFolder();
        EXPECT_THAT([&] { project.service(); }, matcher);
        EXPECT_EQ(derivedFolder(), before);
    };
    const TempFolder elsewhere;
    const auto target = elsewhere.root() / "target";
    const auto link = [&](const std::string& address) {
        std::filesystem::create_directories((project.root() / address).parent_path());
        create_symlink(target, project.root() / address);
        return project.path(address);
    };
    const auto to = fl::filesystem::to_text(target);
    // Leaves the log of a crash, in place of which the link comes.
    const auto logCrash = [&] {
        project.write("in.txt", "a");
        ASSERT_EQ(inChild([&] {
                      project.service()->addTaskEvidence(Task{"t", {"in.txt"}}.builder());
                      ::_exit(0);
                  }),
                  0);
        // Only the log goes. The database file of the crash stays, so the next opening meets a
        // database with a link where its log belongs.
        project.remove(".alm/artifacts.vxr-wal");
    };
    const std::function<void()> cases[] = {
        [&] { refuses(ThrowsId<database::BrokenLink>(link(".alm"), to)); },
        [&] { refuses(ThrowsId<database::BrokenLink>(link(".alm/artifacts.vxr"), to)); },
        [&] {
            elsewhere.write("target", "a file");
            refuses(ThrowsId<database::LinkToNoFolder>(link(".alm"), to));
            EXPECT_EQ(elsewhere.read("target"), "a file");
        },
        [&] {
            logCrash();
            refuses(ThrowsId<database::LinkedLog>(link(".alm/artifacts.vxr-wal")));
        },
        [&] {
            logCrash();
            elsewhere.write("target", "a log of another database");
            refuses(ThrowsId<database::LinkedLog>(link(".alm/artifacts.vxr-wal")));
            EXPECT_EQ(elsewhere.read("target"), "a log of another database");
        },
    };
    for (const auto& refused : cases) {
        refused();
        // Each case must leave nothing for the next: the project is closed before its `.alm` goes,
        // and the target is removed because some of the cases need a link that leads to nothing.
        project.close();
        project.remove(".alm");
        elsewhere.remove("target");
        EXPECT_FALSE(exists(std::filesystem::symlink_status(target)));
    }
}

TEST_F(Lifecycle, TheDerivedFolderMayBeALinkToAnotherDisk) {
    const TempFolder elsewhere;
    // A left-over result file, there to show that clearing up goes on through a linked `.alm`,
    // though not through links inside it.
    elsewhere.write("derived/vqtest/a.vqtsrf", "");
    create_directory_symlink(elsewhere.root() / "derived", project.root() / ".alm");
    project.write("in.txt", "a");
    const Uuid task = project.service()->addTaskEvidence(Task{"t", {"in.txt"}}.builder());
    project.close();

    EXPECT_TRUE(findTaskEvidenceByUuid(project.graph().getModel(), task));
    EXPECT_TRUE(exists(elsewhere.root() / "derived/artifacts.vxr"));
    EXPECT_FALSE(exists(elsewhere.root() / "derived/vqtest/a.vqtsrf"));
}

// A file in its place is another one: the change would go to the file that is no longer there.
TEST_F(Lifecycle, EvidenceIsRefusedOnceTheDatabaseIsNoLongerWhereTheProjectFindsIt) {
    // Ways that do not set replaced leave no file under the name and expect Moved. With another
    // file in its place, Replaced is expected.
    struct Way {
        const char* name;
        std::function<void()> makeGone;
        bool replaced = false;
    };
    const Way ways[] = {
        {"file deleted", [&] { project.remove(".alm/artifacts.vxr"); }},
        {"file moved", [&] { project.move(".alm/artifacts.vxr", ".alm/old.vxr"); }},
        {"folder deleted", [&] { project.remove(".alm"); }},
        {"folder moved", [&] { project.move(".alm", "old"); }},
        {"file replaced by a copy",
         [&] {
             // The copy holds the evidence too but is another file, so the content alone would not
             // tell that the database was exchanged.
             std::filesystem::copy_file(project.root() / ".alm/artifacts.vxr",
                                        project.root() / ".alm/copy.vxr");
             project.move(".alm/copy.vxr", ".alm/artifacts.vxr");
         },
         true},
    };
    project.write("in.txt", "a");
    const auto database = project.path(".alm/artifacts.vxr");
    for (const auto& [name, makeGone, replaced] : ways) {
        SCOPED_TRACE(name);
        const Uuid before =
            project.service()->addTaskEvidence(Task{"before", {"in.txt"}}.builder());
        makeGone();
        const auto addTask = [&] {
            project.service()->addTaskEvidence(Task{"after", {"in.txt"}}.builder());
        };
        if (replaced)
            EXPECT_THAT(addTask, ThrowsId<database::Replaced>(database));
        else
            EXPECT_THAT(addTask, ThrowsId<database::Moved>(database));
        // Reopening uses whatever lies at the path now. The copy contains the first task; in the
        // other ways a new database begins empty.
        project.close();
        // As the text of each says.
        EXPECT_EQ(bool(findTaskEvidenceByUuid(project.graph().getModel(), before)), replaced);
        project.close();
        project.remove(".alm");
        project.remove("old");
    }
}

// A copy with hard links has the original's database under a second name, and so its log and lock.
class SharedDatabase : public Lifecycle {
protected:
    static constexpr const char* files[] = {"artifacts.vxr", "artifacts.vxr-wal",
                                            "artifacts.vxr.lock"};

    // ASSERT_EQ needs a function that returns void, and a failure ends just this function, not the
    // test that called it.
    static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0); }

    void copyWithHardLinks() {
        // "-al" copies the tree with hard links in place of file contents, and "/." takes in
        // hidden entries such as `.alm`. Files that the copy already has are removed first, so
        // that the links can take their names. The paths stand in single quotes and must not
        // contain one.
        run("cp -al --remove-destination '" + project.root().string() + "/.' '" +
            copy.root().string() + "'");
    }

    /// As the text of the refusal says, for each file of the database.
    void giveOwnDatabase(const TempFolder& folder) {
        for (const auto* file : files) {
            const auto path = folder.root() / ".alm" / file;
            if (exists(path))
                giveOwnCopy(path);
        }
    }

    /// The name and content of each file in `.alm`.
    static std::string derivedFiles(const TempFolder& folder) {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(folder.root() / ".alm")) {
            const auto name = entry.path().filename().string();
            all += name + ':' + (entry.is_regular_file() ? folder.read(".alm/" + name) : "") + '|';
        }
        return all;
    }

    bool holds(TestProject& in, const Uuid& task) {
        return bool(findTaskEvidenceByUuid(in.graph().getModel(), task));
    }

    TestProject copy;
};

// Either project, opened first or second, and asked again, is refused and changes nothing. Given a
// database of its own, the copy goes on with what it had, apart from the original.
TEST_F(SharedDatabase, ACopyOfAClosedProjectIsRefusedUntilItHasADatabaseOfItsOwn) {
    struct Way {
        const char* name;
        std::function<void()> makeCopy;
        const char* sharedFile;
    };
    // The second way shares the log alone: the database is copied and the lock file is the copy's
    // own, so the refusal has to name the log.
    const Way ways[] = {
        {"with hard links", [&] { copyWithHardLinks(); }, files[0]},
        {"with the log of a crash linked",
         [&] {
             copy.write(".alm/artifacts.vxr.lock", "");
             copy_file(project.root() / ".alm/artifacts.vxr", copy.root() / ".alm/artifacts.vxr");
             create_hard_link(project.root() / ".alm/artifacts.vxr-wal",
                              copy.root() / ".alm/artifacts.vxr-wal");
         },
         files[1]},
    };
    project.write("in.txt", "a");
    copy.write("in.txt", "a");
    for (const auto& [name, makeCopy, sharedFile] : ways) {
        SCOPED_TRACE(name);
        project.remove(".alm");
        copy.remove(".alm");
        // Dies with the project open, and so leaves the log.
        ASSERT_EQ(inChild([&] {
                      project.service()->addTaskEvidence(Task{"t", {"in.txt"}}.builder());
                      ::_exit(0);
                  }),
                  0);
        makeCopy();
        const auto before = derivedFiles(project) + derivedFiles(copy);
        for (const bool copyFirst : {true, false}) {
            TestProject* const order[] = {copyFirst ? &copy : &project,
                                          copyFirst ? &project : &copy};
            // With copyFirst the order is copy, original, copy. The third opening shows that being
            // refused once does not let a second try through.
            for (auto* opened : {order[0], order[1], order[0]}) {
                EXPECT_THAT([&] { opened->service(); }, ThrowsId<database::Shared>(opened->path(
                                                            ".alm/" + std::string(sharedFile))));
            }
        }
        EXPECT_EQ(derivedFiles(project) + derivedFiles(copy), before);

        // Only the copy is given new files. That also ends the sharing for the original, which
        // opens below without any step of its own.
        giveOwnDatabase(copy);
        const auto tasks = [&](TestProject& in) {
            std::vector<std::string> names;
            for (const TaskEvidence& each : in.graph().getModel().query<TaskEvidence>())
                names.push_back(each.getCustomId());
            return names;
        };
        copy.service()->addTaskEvidence(Task{"own", {"in.txt"}}.builder());
        EXPECT_THAT(tasks(copy), testing::UnorderedElementsAre("t", "own"));
        EXPECT_THAT(tasks(project), ElementsAre("t"));
        // Clears the copy's own file only.
        copy.service()->reset();
        // Both are closed so that the second look reads what was stored: the reset has emptied the
        // copy and left the original as it was.
        project.close();
        copy.close();
        EXPECT_THAT(tasks(project), ElementsAre("t"));
        EXPECT_THAT(tasks(copy), testing::IsEmpty());
        project.close();
        copy.close();
    }
}

// In this process and in another: the original is neither closed nor locked out, and the copy is
// not told to close a project that it never had.
TEST_F(SharedDatabase, ACopyOfAnOpenProjectIsRefusedAndTheOriginalRefusesToWriteToIt) {
    project.write("in.txt", "a");
    const Uuid task = project.service()->addTaskEvidence(Task{"t", {"in.txt"}}.builder());
    copyWithHardLinks();
    const auto before = derivedFiles(copy);

    const auto refused = ThrowsId<database::Shared>(copy.path(".alm/artifacts.vxr"));
    EXPECT_THAT([&] { copy.service(); }, refused);
    // testing::Matches gives a plain bool, which the child can turn into its exit status; a failed
    // assertion there would not reach the parent.
    EXPECT_EQ(inChild([&] { ::_exit(testing::Matches(refused)([&] { copy.service(); }) ? 0 : 2); }),
              0);
    EXPECT_TRUE(holds(project, task));
    const auto shared = ThrowsId<database::Shared>(project.path(".alm/artifacts.vxr"));
    // The copy's names still lead to the same files, so a write by the original would change the
    // copy too. It is refused as long as they share them.
    EXPECT_THAT(
        [&] {
            project.service()->addTaskEvidence(Task{"late", {"in.txt"}}.builder());
        },
        shared);
    // Nothing is cleared, since the clearing cannot be written.
    EXPECT_THAT([&] { project.service()->reset(); }, shared);
    EXPECT_TRUE(holds(project, task));
    EXPECT_EQ(derivedFiles(copy), before);
    project.close();

    giveOwnDatabase(copy);
    const Uuid own = copy.service()->addTaskEvidence(Task{"own", {"in.txt"}}.builder());
    EXPECT_TRUE(holds(copy, task));
    EXPECT_FALSE(holds(project, own));
}

// The removal of the input cannot be kept either, so the graph still has the file as it was.
TEST_F(Lifecycle, AVerdictIsRefusedOnceTheDatabaseIsGone) {
    project.write("in.txt", "a");
    const Uuid task = project.service()->addTaskEvidence(Task{"t", {"in.txt"}}.builder());
    project.remove(".alm/artifacts.vxr");
    project.remove("in.txt");
    // The service is still open when the database file and then the input go. The update itself
    // does not throw here; it is the verdict that is refused.
    project.update();
    EXPECT_THAT([&] { project.service()->updateStaleness({task}, {StalenessType::All}); },
                ThrowsId<database::Moved>(project.path(".alm/artifacts.vxr")));
}

// As "Moved" advises. The update that found the input removed could not keep that.
TEST_F(Lifecycle, AVerdictAfterTheDatabaseIsPutBackWaitsForAnUpdate) {
    project.write("in.txt", "a");
    const Uuid task = project.service()->addTaskEvidence(Task{"t", {"in.txt"}}.builder());
    const auto verdict = [&] {
        return project.service()->updateStaleness({task}, {StalenessType::All}).at(0).Stale;
    };
    // The database is away only during the update that sees the input go. That update reports
    // Moved as a message instead of throwing.
    project.move(".alm/artifacts.vxr", "away.vxr");
    project.remove("in.txt");
    project.update();
    ASSERT_THAT(project.messageKeys(), Contains("Moved"));
    project.move("away.vxr", ".alm/artifacts.vxr");

    // The database is back but has not taken in that the input is gone. A verdict now would rest
    // on something it does not hold, so another update has to come first.
    EXPECT_THAT(verdict, ThrowsId<artifact_service::UpdateNotStored>(root));
    project.update();
    EXPECT_TRUE(verdict());
    project.close();
    EXPECT_TRUE(verdict());
}

TEST_F(Lifecycle, EvidenceOutlivesTheLossOfTheLogAfterACrash) {
    project.write("in.txt", "a");
    const std::string names[] = {"a", "b", "c"};
    // The child records three tasks and ends without closing the project. With the log removed
    // afterwards, the evidence can only come from the database file itself.
    ASSERT_EQ(inChild([&] {
                  for (const auto& name : names)
                      project.service()->addTaskEvidence(Task{name, {"in.txt"}}.builder());
                  ::_exit(0);
              }),
              0);
    project.remove(".alm/artifacts.vxr-wal");

    std::vector<std::string> recorded;
    for (const TaskEvidence& task : project.graph().getModel().query<TaskEvidence>())
        recorded.push_back(task.getCustomId());
    EXPECT_THAT(recorded, testing::UnorderedElementsAreArray(names));
}

TEST_F(Lifecycle, AStaleVerdictOutlivesTheLossOfTheLogAfterACrash) {
    project.write("in.txt", "a");
    ASSERT_EQ(
        inChild([&] {
            // The input goes from "a" to "b" and back to "a". The task is judged while the file
            // holds "b", so it is marked stale; afterwards the content matches the recorded one
            // again, and a new comparison would find no difference.
            const auto task = project.service()->addTaskEvidence(Task{"t", {"in.txt"}}.builder());
            project.write("in.txt", "b");
            project.update();
            project.service()->updateStaleness({task}, {StalenessType::All});
            // Undone: only the flag remembers that the task saw another content.
            project.write("in.txt", "a");
            project.update();
            ::_exit(0);
        }),
        0);
    // With the log gone, a stale result below means that the mark had reached the database file.
    project.remove(".alm/artifacts.vxr-wal");

    const auto tasks = project.graph().getModel().query<TaskEvidence>();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(project.service()->getStaleness({tasks.front().getUuid()}).at(0).Stale);
}

TEST_F(Lifecycle, TheServiceOfAClosedProjectRefusesEveryCallAndFiresNothing) {
    project.write("a.txt", "");
    project.update();
    const auto file = project.artifact("a.txt").getUuid();
    const auto task = project.service()->addTaskEvidence(Task{"t", {"a.txt"}}.builder());
    project.service()->recordTransaction(TransactionType::Analysis, file);
    auto service = project.service();
    std::vector<std::string> fired;
    // The signals pass different arguments, so the listener takes any and notes only its name. It
    // refers to fired, which is declared before the connections and so outlives them.
    const auto see = [&](const char* name) {
        return [&fired, name](const auto&...) { fired.emplace_back(name); };
    };
    const boost::signals2::scoped_connection connections[] = {
        service->onAny(see("generic")), service->onAnyUserNotification(see("message")),
        service->onDirtyStatusChanged(see("dirty")), service->onArtifactUpdateStarted(see("start")),
        service->onArtifactUpdateEnded(see("end"))};
    project.close();
    project.write("b.txt", "");
    MainLoop::processEvents();

    using Call = std::function<void(ArtifactService&)>;
    // The arguments include a null pointer, an empty set and a service call that concerns no
    // project: these too must be refused for the closed project and not pass as having nothing to
    // do. Names must differ, because the map drops a second entry with the same key.
    const std::map<std::string, Call> calls = {
        {"updateArtifacts", [](auto& s) { s.updateArtifacts(); }},
        {"updateArtifacts of files", [&](auto& s) { s.updateArtifacts({file}); }},
        {"updateArtifacts of no file",
         [](auto& s) { s.updateArtifacts(ArtifactService::UuidSet()); }},
        {"executeTransaction", [](auto& s) { s.executeTransaction(nullptr, {}, {}); }},
        {"getNumPendingTransactions", [](auto& s) { s.getNumPendingTransactions(); }},
        {"getNumPendingTransactions of a type",
         [](auto& s) { s.getNumPendingTransactions(TransactionType::Analysis); }},
        {"recordTransaction",
         [&](auto& s) { s.recordTransaction(TransactionType::Analysis, file); }},
        {"getIsUpdatingArtifacts", [](auto& s) { s.getIsUpdatingArtifacts(); }},
        {"isProjectReconciled", [](auto& s) { s.isProjectReconciled(); }},
        {"getGraph", [](auto& s) { s.getGraph(); }},
        {"getNumWaitingFiles", [](auto& s) { s.getNumWaitingFiles(); }},
        {"trackerHasRecords", [](auto& s) { s.trackerHasRecords(); }},
        {"trackerGetNumRecords", [](auto& s) { s.trackerGetNumRecords(); }},
        {"cleanupVelmaricTestSessionResultFiles",
         [](auto& s) { s.cleanupVelmaricTestSessionResultFiles(); }},
        {"connectDatabase", [](auto& s) { s.connectDatabase(); }},
        {"reconcile", [](auto& s) { s.reconcile(false); }},
        {"forceFullAnalysis", [](auto& s) { s.forceFullAnalysis(); }},
        {"reset", [](auto& s) { s.reset(); }},
        {"addArtifact", [](auto& s) { s.addArtifact(u"b.txt"); }},
        {"findArtifact", [](auto& s) { s.findArtifact(u"a.txt"); }},
        {"touchArtifact", [&](auto& s) { s.touchArtifact(file); }},
        {"removeArtifact", [](auto& s) { s.removeArtifact(u"a.txt"); }},
        {"resolveStorageHandler", [](auto& s) { s.resolveStorageHandler(u"a.txt"); }},
        {"openArtifact", [&](auto& s) { s.openArtifact(file); }},
        {"getStaleness", [&](auto& s) { s.getStaleness({task}); }},
        {"updateStaleness", [&](auto& s) { s.updateStaleness({task}, {StalenessType::All}); }},
        {"addTaskEvidence",
         [](auto& s) {
             s.addTaskEvidence(Task{"u", {"a.txt"}}.builder());
         }},
        {"transformToTree", [](auto& s) { s.serviceCall_transformToTree(); }},
        {"serviceCall", [](auto& s) { s.serviceCall("numPendingTransactions", {}); }},
        {"serviceCall of no project matter",
         [](auto& s) { s.serviceCall("getInstalledArtifactTypes", {}); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_THAT([&] { call(*service); }, ThrowsId<artifact_service::ProjectClosed>(root))
            << name;
    EXPECT_THAT(fired, testing::IsEmpty());
    EXPECT_NE(project.service(), service);

    LogCapture log("ArtifactService");
    // This lets go of the pointer and does not call the service's own reset. The log line shows
    // that nothing else still held the closed service, since its shutdown is logged only now.
    service.reset();
    EXPECT_THAT(log.lines(), ElementsAre("INFO Shutting down artifact service at root " +
                                         project.root().string()));
}

TEST_F(Lifecycle, LabelAndClassifierEditsRecordTheSharedDataUpdate) {
    // The second settings keep the labels and add classifiers, so each round changes one thing and
    // must record the update for it.
    for (const auto* settings :
         {R"({"labels": {"a.model": {"Role": "Unit"}}})",
          R"({"labels": {"a.model": {"Role": "Unit"}}, "classifiers": {"unit": ["A", "B"]}})"}) {
        project.update();
        project.write("alm-project.json", settings);
        MainLoop::processEvents();
        EXPECT_EQ(project.service()->getNumPendingTransactions(TransactionType::SharedDataUpdate),
                  1u)
            << settings;
    }
}

TEST_F(Lifecycle, AProjectEditAfterAServiceIsGoneReachesOnlyTheLiveOne) {
    project.update();
    {
        // A second service for the open project, in memory so that it needs no database file. It
        // is gone at the end of the next statement, as nothing keeps the pointer.
        const ScopedFlag inMemory(ArtifactService::GblStartupCfg_MemoryGraphOnly, true);
        std::make_shared<ArtifactService>(project.root())->initialize();
    }
    project.write("alm-project.json", R"({"labels": {"a.model": {"Role": "Unit"}}})");
    MainLoop::processEvents();
    EXPECT_EQ(project.service()->getNumPendingTransactions(TransactionType::SharedDataUpdate), 1u);
}

TEST_F(Lifecycle, AnUpdateAndItsCauseReachGenericListeners) {
    if (!canWatch())
        GTEST_SKIP() << withoutWatches;
    LogCapture log("ArtifactService");
    project.update();
    EXPECT_THAT(log.lines(), Not(Contains(HasSubstr("event emitted")))) << "before any listener";
    const auto service = project.service();
    std::vector<std::string> events;
    // Joins name and payload into one string, so that order and content can be compared together;
    // an event without data shows as "null".
    const boost::signals2::scoped_connection listener =
        service->onAny([&](const auto&, const auto& name, const nlohmann::json& payload) {
            events.push_back(fl::i18n::to_string(name) + ' ' + payload.dump());
        });

    project.write("a.txt", "");
    MainLoop::processEvents();
    EXPECT_THAT(events,
                ElementsAre(R"(DirtyStatusChanged {"DirtyAnalyses":false,"DirtyFiles":true})"));

    events.clear();
    service->updateArtifacts();
    // Guards the lookups below, since end()[-2] needs at least two events. Start, cleared status
    // and end make three.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "ArtifactUpdateStarted null");
    // The files are reported clean before the end is announced, so a listener that waits for the
    // end has already heard the new status.
    EXPECT_EQ(events.end()[-2], R"(DirtyStatusChanged {"DirtyAnalyses":false,"DirtyFiles":false})");
    EXPECT_EQ(events.back(), "ArtifactUpdateEnded null");

    events.clear();
    service->touchArtifact(u"a.txt");
    EXPECT_THAT(events,
                ElementsAre(R"(DirtyStatusChanged {"DirtyAnalyses":true,"DirtyFiles":false})"));
    const auto emitted = [&](const std::string& event) {
        return "DEBUG '" + event + "' event emitted for project " + project.root().string();
    };
    EXPECT_THAT(log.lines(),
                IsSupersetOf({emitted("DirtyStatusChanged"), emitted("ArtifactUpdateStarted"),
                              emitted("ArtifactUpdateEnded")}));
}

TEST_F(Lifecycle, WithoutTrackingOnlyReconcilingFindsChanges) {
    // The flag is off before the service exists, so changes are not tracked from the start. The
    // edit below leaves no record even after events were processed.
    const ScopedFlag untracked(ArtifactService::GblStartupCfg_TrackFiles, false);
    project.update();
    const auto service = project.service();
    project.write("alm-project.json", "{}");
    MainLoop::processEvents();
    EXPECT_FALSE(service->trackerHasRecords());

    service->reconcile(false);

    // The file is both listed and known, and waits once.
    EXPECT_EQ(service->getNumWaitingFiles(), 1u);
    EXPECT_EQ(service->trackerGetNumRecords(), 1u);
    EXPECT_THAT(service->trackerPollRecords(), ElementsAre(u"alm-project.json"));
}

TEST(StartupConfig, KeysIgnoreCaseAndValuesAreZeroOrOne) {
    const ScopedFlag tracking(ArtifactService::GblStartupCfg_TrackFiles, true);
    const ScopedFlag inMemory(ArtifactService::GblStartupCfg_MemoryGraphOnly, false);

    // Each value is read as a number and given back as "0" or "1": "01" becomes "1", and "-0" and
    // "000" become "0".
    for (const auto& [value, read] : {std::pair{"-0", "0"}, {"01", "1"}, {"000", "0"}}) {
        ArtifactService::setStartupConfig("TrackFiles", value);
        EXPECT_EQ(ArtifactService::getStartupConfig("TRACKFILES"), read) << value;
    }
    for (const auto* value : {"", "true", "2", "-1", " 1"}) {
        EXPECT_THROW(ArtifactService::setStartupConfig("trackfiles", value),
                     boost::bad_lexical_cast);
    }
    EXPECT_FALSE(ArtifactService::GblStartupCfg_TrackFiles);

    ArtifactService::setStartupConfig("other", "anything");
    EXPECT_EQ(ArtifactService::getStartupConfig("other"), "");

    ArtifactService::setStartupConfig("memorygraphonly", "+1");
    // Tracking was off and is on again after this call, while the memory flag still has the value
    // set just before.
    ArtifactService::setDefaultStartupConfig();
    EXPECT_TRUE(ArtifactService::GblStartupCfg_TrackFiles);
    EXPECT_TRUE(ArtifactService::GblStartupCfg_MemoryGraphOnly);
}

class LifecycleThreads : public Lifecycle {
protected:
    // The callback given to attach uses posted, so the main loop has to let go of it before the
    // members are destroyed. A destructor's body runs before that.
    ~LifecycleThreads() override { MainLoop::detach(); }

    std::future<ArtifactService::SharedPtr> getOnAnotherThread() {
        // The platform is fetched on the calling thread and captured. The future of std::async
        // waits for its thread when it is destroyed, so a test has to process the events that the
        // thread waits for, or it hangs.
        return std::async(std::launch::async,
                          [project = platform()] { return ArtifactService::get(project, true); });
    }

    std::counting_semaphore<> posted{0};
};

TEST_F(LifecycleThreads, OtherThreadsWaitForTheMainThreadToCreateTheService) {
    MainLoop::attach([this] { posted.release(); });
    auto first = getOnAnotherThread();
    auto second = getOnAnotherThread();
    // One acquire for each thread: after both, two requests have been posted, so the check that
    // there is no service yet is not merely made too early.
    posted.acquire();
    posted.acquire();
    EXPECT_EQ(platform()->getArtifactService(), nullptr);

    MainLoop::processEvents();

    const auto service = first.get();
    EXPECT_TRUE(service->initSuccessful());
    EXPECT_EQ(second.get(), service);
    // Now nobody needs the main thread any more.
    EXPECT_EQ(getOnAnotherThread().get(), service);
}

TEST_F(LifecycleThreads, AFailedInitialisationReachesTheCallerAndCanBeRepeated) {
    project.write(".alm/artifacts.vxr", "This is no database, and must not be taken for one.");
    MainLoop::attach([this] { posted.release(); });
    auto attempt = getOnAnotherThread();
    posted.acquire();
    MainLoop::processEvents();
    // A plain future can neither be copied nor read from a const lambda; a shared one can. What
    // initialisation threw on this thread comes out of get.
    EXPECT_THAT([failed = attempt.share()] { failed.get(); },
                ThrowsMessage<IUserException>(HasSubstr("artifacts.vxr")));
    // The failed service is still the project's service, though not initialised, so a later call
    // can try again on the same object.
    const auto service = ArtifactService::get(platform(), false);
    EXPECT_FALSE(service->initSuccessful());

    project.remove(".alm/artifacts.vxr");
    project.update();

    EXPECT_EQ(project.service(), service);
    EXPECT_TRUE(project.artifact("alm-project.json"));
}

TEST_F(LifecycleThreads, WithoutAMainLoopNothingIsCreated) {
    // No main loop is attached here, so the caller must get an error; waiting for the main thread
    // would not end.
    EXPECT_THAT([&] { getOnAnotherThread().get(); },
                ThrowsMessage<Exception<project_except::NoMainLoop>>(
                    HasSubstr("call alm::utils::MainLoop::attach() on the main thread")));
    EXPECT_EQ(platform()->getArtifactService(), nullptr);
}

} // namespace

} // namespace alm::test
