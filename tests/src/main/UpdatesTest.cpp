/*
 * Runs the artifact service's update and breaks in on its phases, by cancelling, throwing, calling
 * the service again or refusing writes to disk, to check that pending work survives. The tests
 * that loop over the phases share one path: they empty the graph with all work pending, hook an
 * action to the message that announces a phase, update with that disturbance, then update again
 * and compare the graph with a fresh scan. The other tests cover the events around an update,
 * single transaction types, reconciling, resets and files added or removed by hand.
 */
#include "common/FileSizeLimit.h"
#include "common/ScopedFlag.h"
#include "common/ThrowsId.h"
#include "common/Unprivileged.h"
#include "foundation/Features.h"
#include "foundation/MainLoop.h"
#include "project/FakeHandlerService.h"
#include "project/FreshScan.h"
#include "services/OperationStatus.h"
#include "support/Messages.h"

#include <gmock/gmock.h>

namespace alm::test {

namespace {

using enum TransactionType;
using testing::ElementsAre;
using testing::IsEmpty;

// Holds a project in which m.model traces to R1 in x.reqs, so that an update has elements to read
// and a link between files to resolve.
class Updating : public testing::Test {
protected:
    Updating() {
        project.write("x.reqs", R"({"elements": [{"id": "R1"}]})");
        project.write("m.model", R"({"traces": [{"file": "x.reqs", "element": "R1"}]})");
    }

    // Fetched from the project on each call and not kept, since a test may close the project in
    // between.
    ArtifactService& service() { return *project.service(); }

    /// Calls `action` at the first status message with that key.
    boost::signals2::scoped_connection at(const std::string& key, std::function<void()> action) {
        return service().onAnyUserNotification([=](const UserMessage& message) mutable {
            // The action is emptied before it runs. One that updates can bring the same message
            // again from within, and would otherwise call itself without end.
            if (action && message.getId() && message.getId()->key == key)
                std::exchange(action, nullptr)();
        });
    }

    /// Leaves an empty graph with all work pending.
    void startOver() {
        // A reset alone leaves an empty graph and no record of the files already on disk, so
        // reconciling has to list them again. The messages go last, so that a test sees just those
        // of its own update.
        service().reset();
        service().reconcile(false);
        project.messages.clear();
    }

    // A count of zero does not prove success, since lost work leaves zero too. Only the comparison
    // with a fresh scan tells the two apart.
    void expectDone() {
        EXPECT_EQ(service().getNumPendingTransactions(), 0U);
        EXPECT_FALSE(service().getIsUpdatingArtifacts());
        EXPECT_TRUE(equalsFreshScan(project));
    }

    // The keys of the messages that announce the phases, in the order in which the phases run. The
    // last one matters by its place: a cancellation there comes too late.
    static constexpr const char* steps[] = {
        "NotifyProcessingTrackedFileChanges", "NotifyAnalysisStarted", "NotifyFileResolution",
        "NotifyElementResolutionStarted", "NotifySharedDataUpdate"};

    TestProject project;
};

// The listeners are connected before the update, because it creates its operation itself and the
// progress can be followed only from that moment on.
TEST_F(Updating, ThePhasesRunInOrderAndTheProgressRisesToOne) {
    std::vector<std::string> announced;
    std::vector<double> progress;
    const boost::signals2::scoped_connection listeners[] = {
        service().onAnyUserNotification([&](const UserMessage& message) {
            // Repeats in a row count as one phase. A key that came back after another one would be
            // listed twice and fail the comparison.
            if (announced.empty() || announced.back() != message.getId()->key)
                announced.push_back(message.getId()->key);
        }),
        service().onOperationCreated([&](const auto& operation) {
            operation->onProgress([&](auto& run) { progress.push_back(run.getProgress()); });
        })};

    project.update();
    EXPECT_THAT(announced, testing::ElementsAreArray(steps));
    EXPECT_TRUE(std::ranges::is_sorted(progress));
    EXPECT_EQ(std::ranges::count(progress, 1.0), 1);

    // With this flag on, the phases are no longer announced, but the progress must still end at 1.
    const ScopedFlag quiet(features::ALMProgressCancel, true);
    announced.clear();
    progress.clear();
    service().forceFullAnalysis();
    service().updateArtifacts({project.artifact("x.reqs").getUuid()});
    EXPECT_THAT(announced, IsEmpty());
    EXPECT_EQ(progress.back(), 1);
    EXPECT_EQ(service().getNumPendingTransactions(), 2U) << "the files that were not asked for";
}

TEST_F(Updating, ACancelledUpdateKeepsItsWorkWarnsOnceAndStillUpdatesTheSharedData) {
    for (const auto* step : steps) {
        SCOPED_TRACE(step);
        startOver();
        // Created here and not by the update, so that the listener can cancel the very operation
        // that is running.
        const auto status = createOperationForService(service(), 0);
        const auto listener = at(step, [&] { status->cancel(); });

        service().updateArtifacts(status);

        // Compares pointers, not text, which works because `step` is itself taken from the array.
        const bool tooLate = step == std::end(steps)[-1];
        // The flag serves as the length of the list: 1 gives a single warning, and 0, at the last
        // step, gives an empty list.
        EXPECT_EQ(project.messageKeys(), std::vector<std::string>(!tooLate, "TraceUpdateCanceled"));
        EXPECT_EQ(service().getNumPendingTransactions() == 0, tooLate);
        // Holds for the cancelled updates too: the shared data is brought up to date even when
        // other work is left over.
        EXPECT_EQ(service().getNumPendingTransactions(SharedDataUpdate), 0U);
        project.update();
        expectDone();
    }
}

TEST_F(Updating, AListenerThatThrowsLosesNoWork) {
    for (const auto* step : steps) {
        SCOPED_TRACE(step);
        startOver();
        // Throws once only, as `at` drops its action when it is called, so the second update gets
        // through with the listener still connected.
        const auto listener = at(step, [] { throw std::runtime_error("listener"); });
        try {
            project.update();
        } catch (const std::runtime_error&) {
        }
        // Work must be left even when the last phase was the one disturbed.
        EXPECT_GT(service().getNumPendingTransactions(), 0U);
        project.update();
        expectDone();
    }
}

TEST_F(Updating, ASubscriberThatThrowsAtAnyChangeOfTheDirtyStatusLosesNoWork) {
    for (int call = 0, calls = 1; call < calls; ++call) {
        project.update();
        // The id alternates so that every round has a real change to take in: round 0 replaces the
        // R1 of the fixture by R0, round 1 writes R1 again.
        project.write("x.reqs", R"({"elements": [{"id": "R)" + std::to_string(call % 2) + "\"}]}");
        utils::MainLoop::processEvents();
        calls = 0;
        try {
            const boost::signals2::scoped_connection subscriber =
                service().onDirtyStatusChanged([&](const auto&) {
                    // Lets the first `call` notifications pass and throws at each one after them:
                    // with 2, the third is the first to throw.
                    if (calls++ >= call)
                        throw std::runtime_error("subscriber");
                });
            project.update();
        } catch (const std::runtime_error&) {
        }
        // The subscriber was disconnected at the end of the try block, so this update runs
        // undisturbed.
        project.update();
        SCOPED_TRACE(call);
        expectDone();
    }
}

TEST_F(Updating, EveryStartIsFollowedByOneEndWhoeverThrows) {
    for (const std::string thrower : {"nobody", "started", "ended"}) {
        std::vector<std::string> events;
        const auto subscriber = [&](std::string event) {
            // The name is captured by copy because the parameter is gone once the outer lambda
            // returns, while the list and the thrower outlive the subscribers.
            return [&, event](const ArtifactService::SharedPtr& sender) {
                events.push_back(event + (sender->getIsUpdatingArtifacts() ? " busy" : " idle"));
                if (event == thrower)
                    throw std::runtime_error(event);
            };
        };
        const boost::signals2::scoped_connection subscribers[] = {
            service().onArtifactUpdateStarted(subscriber("started")),
            service().onArtifactUpdateEnded(subscriber("ended"))};

        // An empty set asks for nothing and must announce nothing, or the list below would hold a
        // second pair of events.
        service().updateArtifacts(ArtifactService::UuidSet());
        if (thrower == "nobody")
            project.update();
        else
            EXPECT_THAT([&] { project.update(); }, testing::ThrowsMessage<std::exception>(thrower));

        // The end is told even if the subscriber to the start threw, and by then the service must
        // no longer call itself busy.
        EXPECT_THAT(events, ElementsAre("started busy", "ended idle")) << thrower;
    }
}

TEST_F(Updating, AListenerMayUpdateResetOrCloseInAnyPhase) {
    const std::function<void()> actions[] = {[&] {
                                                 service().updateArtifacts();
                                                 // The inner update must not clear the busy state of
                                                 // the outer one, which is still running.
                                                 EXPECT_TRUE(service().getIsUpdatingArtifacts());
                                             },
                                             [&] { startOver(); }, [&] { project.close(); }};
    for (const auto& action : actions) {
        for (const auto* step : steps) {
            SCOPED_TRACE(testing::Message() << step << ", action " << &action - actions);
            startOver();
            const auto listener = at(step, action);
            try {
                project.update();
            } catch (const IUserException&) {
                // Only closing the project may make the interrupted update fail; after a nested
                // update or a reset it has to return normally.
                EXPECT_EQ(&action, &actions[2]);
            }
            project.update();
            expectDone();
        }
    }
}

TEST_F(Updating, AFullDiskInAnyPhaseLosesNothingAndIsNoFilesFault) {
    for (const auto* step : steps) {
        SCOPED_TRACE(step);
        startOver();
        // Optional, so that the limit can begin in the middle of an update and be lifted before
        // the scope ends.
        std::optional<FileSizeLimit> full;
        const auto listener = at(step, [&] { full.emplace(0); });
        bool told = false;
        try {
            project.update();
        } catch (const Exception<database::CannotWrite>&) {
            told = true;
        }
        // Must come before the second update, which has to write.
        full.reset();

        // The failure may arrive as an exception or as a message, depending on the phase, but it
        // must not pass in silence.
        EXPECT_TRUE(told || std::ranges::count(project.messageKeys(), "CannotWrite") > 0);
        for (const auto& file : project.graph().getAllFileArtifacts())
            EXPECT_NE(file.getLastAnalysisStatus(), AnalysisStatusType::ERROR);
        project.update();
        expectDone();
    }
}

TEST_F(Updating, SearchPathUpdatesStayPending) {
    service().recordTransaction(SearchPathUpdate, nilUuid);
    project.update();

    EXPECT_EQ(service().getNumPendingTransactions(), 1U);
    EXPECT_EQ(service().getNumPendingTransactions(SearchPathUpdate), 1U);
}

TEST_F(Updating, OneTypeRunsOnTheGivenUuidsOrOnAllThatArePending) {
    project.update();
    const Uuid x = project.artifact("x.reqs").getUuid();
    const Uuid m = project.artifact("m.model").getUuid();
    const struct {
        TransactionType type;
        std::size_t left;
    } cases[] = {{ElementResolution, 1}, {FileResolution, 0}, {SearchPathUpdate, 2}};
    // Two records of each type are made and one uuid is given. Element resolution takes just that
    // one and leaves 1, file resolution takes both and leaves 0, and the search path update takes
    // none and leaves 2.
    for (const auto& [type, left] : cases) {
        service().recordTransaction(type, x);
        service().recordTransaction(type, m);

        service().executeTransaction(nullptr, type, {x});

        EXPECT_EQ(service().getNumPendingTransactions(type), left) << static_cast<int>(type);
        EXPECT_FALSE(service().getIsUpdatingArtifacts());
    }
}

TEST_F(Updating, ReconcilingDropsNoChangeThatWasPendingForAnalysis) {
    project.update();
    project.write("x.reqs", "{}");
    utils::MainLoop::processEvents();
    // Applies the change of the file but not the analysis that follows from it, so the graph still
    // holds R1 although the file is now empty.
    service().executeTransaction(nullptr, FileChange, {});

    service().reconcile(true);
    EXPECT_EQ(service().getNumPendingTransactions(FileChange), 0U);
    EXPECT_TRUE(project.artifact("x.reqs", "R1")) << "only the file changes are applied at once";
    project.update();
    expectDone();
}

TEST_F(Updating, ReconcilingDropsNoChangeThatASubscriberHasJustApplied) {
    project.update();
    // Without processing events, so that only the listing tells of it.
    project.write("x.reqs", "{}");
    {
        const boost::signals2::scoped_connection applying =
            service().onDirtyStatusChanged([](const ArtifactService::SharedPtr& service) {
                // Takes the change as soon as reconciling reports it, while `reconcile` is still
                // at work. The analysis this leaves pending must not be dropped when `reconcile`
                // goes on.
                if (service->getNumPendingTransactions(FileChange) != 0)
                    service->executeTransaction(nullptr, FileChange, {});
            });
        service().reconcile(false);
    }
    service().updateArtifacts();
    EXPECT_FALSE(project.artifact("x.reqs", "R1"));
}

TEST_F(Updating, AListenerThatReconcilesTakesNoAnalysisFromTheRunningUpdate) {
    project.update();
    project.write("x.reqs", "{}");
    utils::MainLoop::processEvents();
    service().executeTransaction(nullptr, FileChange, {});

    const auto status = OperationStatus::create(0);
    bool reconciled = false;
    // The first sign of progress comes once the phase of the file changes has taken its work.
    status->onProgress([&](OperationStatus&) {
        // The exchange lets only the first report through, as progress is reported many times: it
        // returns false once and true from then on.
        if (!std::exchange(reconciled, true))
            service().reconcile(false);
    });
    service().updateArtifacts(status);
    EXPECT_FALSE(project.artifact("x.reqs", "R1"));
}

TEST_F(Updating, ReconcilingNamesAFolderThatCannotBeRead) {
    project.write("locked/file", "");
    const Unreadable locked(project.root() / "locked");
    const auto unreconciled = ArtifactService::get(project.root());

    EXPECT_THAT([&] { unreconciled->reconcile(false); },
                ThrowsId<artifact_service::FolderAccessDenied>(project.path("locked")));
    // A listing that failed must not count as done, or the files below the folder would be taken
    // as looked at.
    EXPECT_FALSE(unreconciled->isProjectReconciled());
}

TEST_F(Updating, AResetStartsAgainWithAnEmptyGraphThatIsObserved) {
    project.update();
    const auto old = service().getGraph();

    service().reset();
    EXPECT_NE(service().getGraph(), old);
    EXPECT_TRUE(service().isUnanalyzedProject());

    project.write("new.txt", "");
    project.update();
    // The observers tell of the new file only. The older files did not change and nothing listed
    // them again, so they are absent.
    EXPECT_THAT(project.graph().getAllFileArtifacts(), ElementsAre(project.artifact("new.txt")));
}

TEST_F(Updating, AResetThatCannotBeWrittenKeepsTheGraphAndStillObserves) {
    project.update();
    bool refused = false;
    {
        // The limit covers the reset alone, as the edit further down has to reach the disk.
        const FileSizeLimit full(0);
        try {
            service().reset();
        } catch (const Exception<database::CannotWrite>&) {
            refused = true;
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(project.artifact("x.reqs", "R1"));

    project.write("x.reqs", R"({"elements": [{"id": "R2"}]})");
    project.update();
    // R2 can get into the graph only if the failed reset left the project observed.
    EXPECT_TRUE(project.artifact("x.reqs", "R2"));
    expectDone();
}

TEST_F(Updating, FilesCanBeAddedTouchedAndRemovedByHand) {
    project.update();
    FakeHandlerService fake;
    project.write("a.fake", "");
    // The file is on disk, but the service has not taken it in yet, so there is nothing to touch
    // or remove.
    EXPECT_FALSE(service().touchArtifact(u"a.fake"));
    EXPECT_FALSE(service().removeArtifact(u"a.fake"));
    EXPECT_EQ(service().addArtifact(u"missing.fake"), nilUuid);
    // Only files can be touched: an element within a file and an embedded artifact are both
    // refused.
    EXPECT_FALSE(service().touchArtifact(project.artifact("x.reqs", "R1").getUuid()));
    EXPECT_FALSE(service().touchArtifact(service().createEmbeddedArtifact(u"e", {}).getUuid()));
    service().updateArtifacts();

    const Uuid uuid = service().addArtifact(project.path("a.fake"));
    service().updateArtifacts();
    EXPECT_TRUE(service().touchArtifact(uuid));
    service().updateArtifacts();
    EXPECT_EQ(fake.calls.size(), 1U) << "touching does not get past the checksum";
    // Makes the handler run again on unchanged content, which touching could not do.
    service().forceFullAnalysis();
    service().updateArtifacts();
    EXPECT_EQ(fake.calls.size(), 2U);

    EXPECT_TRUE(service().touchArtifact(u"m.model"));
    EXPECT_TRUE(service().removeArtifact(u"m.model"));
    // The removal takes along the analysis that touching had just asked for.
    EXPECT_EQ(service().getNumPendingTransactions(Analysis), 0U);
    service().updateArtifacts();
    EXPECT_FALSE(project.artifact("m.model"));
    // x.reqs is still there, but the trace that shared its element went with m.model.
    EXPECT_THAT(project.graph().getModel().query<SharedProperty>(), IsEmpty());
}

} // namespace

} // namespace alm::test
