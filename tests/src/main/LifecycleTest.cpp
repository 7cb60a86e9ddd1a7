#include "common/InChild.h"
#include "common/LogCapture.h"
#include "common/ScopedFlag.h"
#include "common/ThrowsId.h"
#include "foundation/MainLoop.h"
#include "foundation/Text.h"
#include "project/Task.h"
#include "project/TestProject.h"
#include "services/ProjectServicePlatform.h"
#include "support/Messages.h"
#include "support/ModelLookups.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <nlohmann/json.hpp>

#include <semaphore>

namespace alm::test {

namespace {

using std::filesystem::exists;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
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
    const auto service = ArtifactService::get(platform(), false);
    EXPECT_EQ(ArtifactService::get(platform(), false), service);
    EXPECT_EQ(service->getGraph(), nullptr);
    EXPECT_THROW(service->findArtifact(u"a"), std::logic_error);

    EXPECT_EQ(ArtifactService::get(project.root()), service);
    const auto graph = service->getGraph();
    EXPECT_TRUE(exists(project.root() / ".alm/artifacts.vxr"));
    EXPECT_EQ(ArtifactService::get(project.root())->getGraph(), graph);
}

TEST_F(Lifecycle, AFolderThatIsNoProjectHasNoService) {
    const TempFolder folder;
    EXPECT_THROW(ArtifactService::get(folder.root()),
                 Exception<project_except::InvalidServicePlatform>);
    EXPECT_THROW(std::make_shared<ArtifactService>(folder.root())->initialize(),
                 Exception<project_except::InvalidServicePlatform>);

    LogCapture log("ArtifactService");
    EXPECT_EQ(ArtifactService::getDatabaseLocation(folder.root()), "");
    EXPECT_THAT(log.lines(), ElementsAre("ERROR Cannot get database location."));
}

TEST_F(Lifecycle, TheGraphIsInMemoryOnlyWhenThatIsAskedFor) {
    const auto service = ArtifactService::get(platform(), false);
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
    const std::string others[] = {"a.VQTSRF", "a.txt", "sub/a.vqtsrf", "b.vqtsrf/a"};
    for (const auto& name : others)
        project.write(".alm/vqtest/" + name, "");
    project.write(".alm/vqtest/a.vqtsrf", "");
    const auto folder = project.root() / ".alm/vqtest";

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
    project.service();
    project.close();
    create_directory_symlink(elsewhere.root() / "results", project.root() / ".alm/vqtest");
    project.service();
    project.close();
    EXPECT_TRUE(exists(elsewhere.root() / "results/a.vqtsrf"));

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

// A link is named, and what it leads to is left as it is.
TEST_F(Lifecycle, ALinkThatTheDatabaseCannotBeOpenedThroughIsNamed) {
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
        project.remove(".alm/artifacts.vxr-wal");
    };
    const std::function<void()> cases[] = {
        [&] {
            EXPECT_THAT([&] { project.service(); },
                        ThrowsId<database::BrokenLink>(link(".alm"), to));
        },
        [&] {
            EXPECT_THAT([&] { project.service(); },
                        ThrowsId<database::BrokenLink>(link(".alm/artifacts.vxr"), to));
        },
        [&] {
            elsewhere.write("target", "a file");
            const auto folder = fl::filesystem::to_path(link(".alm")).string();
            EXPECT_THAT([&] { project.service(); },
                        ThrowsId<database::CannotOpen>(
                            project.path(".alm/artifacts.vxr"),
                            "its folder '" + folder + "' is a symbolic link to '" +
                                target.string() + "', which is no folder"));
            EXPECT_EQ(elsewhere.read("target"), "a file");
        },
        [&] {
            logCrash();
            EXPECT_THAT([&] { project.service(); },
                        ThrowsId<database::LinkedLog>(link(".alm/artifacts.vxr-wal")));
        },
        [&] {
            logCrash();
            elsewhere.write("target", "a log of another database");
            EXPECT_THAT([&] { project.service(); },
                        ThrowsId<database::LinkedLog>(link(".alm/artifacts.vxr-wal")));
            EXPECT_EQ(elsewhere.read("target"), "a log of another database");
        },
    };
    for (const auto& refused : cases) {
        refused();
        project.close();
        project.remove(".alm");
        elsewhere.remove("target");
        EXPECT_FALSE(exists(std::filesystem::symlink_status(target)));
    }
}

TEST_F(Lifecycle, TheDerivedFolderMayBeALinkToAnotherDisk) {
    const TempFolder elsewhere;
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
        project.close();
        // As the text of each says.
        EXPECT_EQ(bool(findTaskEvidenceByUuid(project.graph().getModel(), before)), replaced);
        project.close();
        project.remove(".alm");
        project.remove("old");
    }
}

// The removal of the input cannot be kept either, so the graph still has the file as it was.
TEST_F(Lifecycle, AVerdictIsRefusedOnceTheDatabaseIsGone) {
    project.write("in.txt", "a");
    const Uuid task = project.service()->addTaskEvidence(Task{"t", {"in.txt"}}.builder());
    project.remove(".alm/artifacts.vxr");
    project.remove("in.txt");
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
    project.move(".alm/artifacts.vxr", "away.vxr");
    project.remove("in.txt");
    project.update();
    ASSERT_THAT(project.messageKeys(), Contains("Moved"));
    project.move("away.vxr", ".alm/artifacts.vxr");

    EXPECT_THAT(verdict, ThrowsId<artifact_service::UpdateNotStored>(root));
    project.update();
    EXPECT_TRUE(verdict());
    project.close();
    EXPECT_TRUE(verdict());
}

TEST_F(Lifecycle, EvidenceOutlivesTheLossOfTheLogAfterACrash) {
    project.write("in.txt", "a");
    const std::string names[] = {"a", "b", "c"};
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
    service.reset();
    EXPECT_THAT(log.lines(), ElementsAre("INFO Shutting down artifact service at root " +
                                         project.root().string()));
}

TEST_F(Lifecycle, LabelAndClassifierEditsRecordTheSharedDataUpdate) {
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
        const ScopedFlag inMemory(ArtifactService::GblStartupCfg_MemoryGraphOnly, true);
        std::make_shared<ArtifactService>(project.root())->initialize();
    }
    project.write("alm-project.json", R"({"labels": {"a.model": {"Role": "Unit"}}})");
    MainLoop::processEvents();
    EXPECT_EQ(project.service()->getNumPendingTransactions(TransactionType::SharedDataUpdate), 1u);
}

TEST_F(Lifecycle, AnUpdateAndItsCauseReachGenericListeners) {
    LogCapture log("ArtifactService");
    project.update();
    EXPECT_THAT(log.lines(), Not(Contains(HasSubstr("event emitted")))) << "before any listener";
    const auto service = project.service();
    std::vector<std::string> events;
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
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "ArtifactUpdateStarted null");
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
    ArtifactService::setDefaultStartupConfig();
    EXPECT_TRUE(ArtifactService::GblStartupCfg_TrackFiles);
    EXPECT_TRUE(ArtifactService::GblStartupCfg_MemoryGraphOnly);
}

class LifecycleThreads : public Lifecycle {
protected:
    ~LifecycleThreads() override { MainLoop::detach(); }

    std::future<ArtifactService::SharedPtr> getOnAnotherThread() {
        return std::async(std::launch::async,
                          [project = platform()] { return ArtifactService::get(project, true); });
    }

    std::counting_semaphore<> posted{0};
};

TEST_F(LifecycleThreads, OtherThreadsWaitForTheMainThreadToCreateTheService) {
    MainLoop::attach([this] { posted.release(); });
    auto first = getOnAnotherThread();
    auto second = getOnAnotherThread();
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
    EXPECT_THAT([failed = attempt.share()] { failed.get(); },
                ThrowsMessage<IUserException>(HasSubstr("artifacts.vxr")));
    const auto service = ArtifactService::get(platform(), false);
    EXPECT_FALSE(service->initSuccessful());

    project.remove(".alm/artifacts.vxr");
    project.update();

    EXPECT_EQ(project.service(), service);
    EXPECT_TRUE(project.artifact("alm-project.json"));
}

TEST_F(LifecycleThreads, WithoutAMainLoopNothingIsCreated) {
    EXPECT_THAT([&] { getOnAnotherThread().get(); },
                ThrowsMessage<std::runtime_error>("No CmdDistributor available"));
    EXPECT_EQ(platform()->getArtifactService(), nullptr);
}

} // namespace

} // namespace alm::test
