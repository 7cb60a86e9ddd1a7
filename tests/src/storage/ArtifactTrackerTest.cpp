/*
 * Runs a tracker of changed artifact addresses against storages of the type "scripted", whose
 * observers and handlers do what a shared script says and write their starts and stops into it.
 * The fixture registers a prototype with the storage factory, and one script then links the test,
 * the prototype and what it creates. Records enter the tracker through an observer's change list,
 * by restoring, or by reconciling, which asks the handler for a listing; polling and fetching read
 * them back.
 */
#include "storage/ArtifactTracker.h"

#include "graph/Graph.h"
#include "services/StorageObserver.h"
#include "storage/EmbeddedStorage.h"

#include <gmock/gmock.h>

namespace alm::test {

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Records = ArtifactTracker::Records;

/// What the storages of the type "scripted" do, and what was done to them.
struct Script {
    std::vector<std::string> calls;
    bool failToStart = false;
    std::function<Records()> list = [] { return Records{u"listed", u"both"}; };
    /// The change list of the latest observer.
    SafeChangeList* changes = nullptr;
};

struct ScriptedObserver : IStorageObserver {
    ScriptedObserver(std::shared_ptr<Script> script, std::string name)
        : script(std::move(script)), name(std::move(name)) {}

    void start() override {
        // Throws before the call is recorded, so a failed start leaves no trace in calls.
        if (script->failToStart)
            throw std::runtime_error("cannot watch");
        script->calls.push_back("start " + name);
    }
    void stop() override { script->calls.push_back("stop " + name); }

    std::shared_ptr<Script> script;
    std::string name;
};

struct ScriptedHandler : storage::EmbeddedStorageHandler {
    using EmbeddedStorageHandler::EmbeddedStorageHandler;
    Records listAddresses() const override { return script->list(); }

    std::shared_ptr<Script> script;
};

struct ScriptedPrototype : storage::EmbeddedStorageFactoryPrototype {
    std::string getTypeName() const override { return "scripted"; }
    std::unique_ptr<IStorageHandler> createHandler(const ArtifactStorage& storage) const override {
        auto handler = std::make_unique<ScriptedHandler>(storage);
        handler->script = script;
        return handler;
    }
    std::shared_ptr<IStorageObserver>
    createObserver(const ArtifactStorage& storage) const override {
        auto observer = std::make_shared<ScriptedObserver>(script, storage.getCustomId());
        // The pointer leads into the observer and must not be used once that observer is gone.
        script->changes = &observer->getChangeList();
        return observer;
    }

    std::shared_ptr<Script> script = std::make_shared<Script>();
};

class Tracking : public testing::Test {
protected:
    Tracking() {
        auto prototype = std::make_unique<ScriptedPrototype>();
        // The script is fetched first, because the move hands the prototype over to the factory.
        script = prototype->script;
        StorageFactory::addPrototype(std::move(prototype));
    }

    ArtifactStorage createStorage(const std::string& type, const std::string& name) {
        return ArtifactStorage::Builder{type, name}.createStorage(graph->getModel());
    }

    std::shared_ptr<Script> script;
    gdb::Graph::SharedPtr graph = std::make_shared<gdb::Graph>();
    ArtifactStorage a = createStorage("scripted", "a");
    std::shared_ptr<ArtifactTracker> tracker = ArtifactTracker::create(true);
};

TEST_F(Tracking, ExactlyTheListedStoragesAreObserved) {
    const auto b = createStorage("scripted", "b");
    const auto unobservable = createStorage("unknown", "c");

    tracker->setObservableStorages({a, unobservable, b});
    tracker->restoreRecords(a.getUuid(), {u"of a"});
    tracker->restoreRecords(b.getUuid(), {u"of b"});
    tracker->restoreRecords(unobservable.getUuid(), {u"of c"});
    // No prototype serves the type "unknown", so the record restored for it is dropped and two of
    // three remain.
    EXPECT_EQ(tracker->getNumRecords(), 2u);

    // Leaving a storage out of the new list stops its observer and discards its records, while b,
    // which is listed again, is not restarted.
    tracker->setObservableStorages({b});
    EXPECT_THAT(tracker->pollRecords(), ElementsAre(u"of b"));
    EXPECT_THAT(tracker->fetchRecords(a.getUuid(), true), IsEmpty());

    tracker.reset();
    EXPECT_THAT(script->calls, ElementsAre("start a", "start b", "stop a", "stop b"));
}

TEST_F(Tracking, AnObserverThatFailedToStartIsTriedAgain) {
    script->failToStart = true;
    EXPECT_THROW(tracker->setObservableStorages({a}), std::runtime_error);

    script->failToStart = false;
    // Had the tracker kept the observer that failed, this second call would start nothing and
    // calls would stay empty.
    tracker->setObservableStorages({a});

    EXPECT_THAT(script->calls, ElementsAre("start a"));
}

TEST_F(Tracking, SubscribersHearOfRecordsThatArriveOrComeBack) {
    std::vector<bool> heard;
    tracker->connectStorageChanged([&](const Uuid& storage, bool empty) {
        EXPECT_EQ(storage, a.getUuid());
        heard.push_back(empty);
    });
    tracker->setObservableStorages({a});

    script->changes->add({u"x"});
    EXPECT_THAT(tracker->fetchRecords(a.getUuid(), false), ElementsAre(u"x"));
    // The inner fetch clears the records and so announces an empty storage, then the restore
    // announces a filled one; the fetch above, which passes false, announces nothing.
    tracker->restoreRecords(a.getUuid(), tracker->fetchRecords(a.getUuid(), true));

    EXPECT_THAT(heard, ElementsAre(false, true, false));
    EXPECT_THAT(tracker->pollRecords(), ElementsAre(u"x"));
}

TEST_F(Tracking, ReconcilingListsItemsAndArtifactsEvenWithoutTracking) {
    Artifact::Builder{"file", u"both"}.createFile(a);
    Artifact::Builder{"file", u"vanished"}.createFile(a);
    // A tracker made with false still creates the observer, which gives the test its change list,
    // but does not start it.
    tracker = ArtifactTracker::create(false);
    tracker->setObservableStorages({a});
    tracker->startObservers();
    script->changes->add({u"superseded"});

    tracker->reconcileChangeLists(graph);

    // The listing comes first and then the graph's artifacts that it lacks, so "both" appears
    // once; the change added before the reconciliation is gone.
    EXPECT_THAT(tracker->pollRecords(), ElementsAre(u"listed", u"both", u"vanished"));
    EXPECT_THAT(script->calls, IsEmpty());
}

TEST_F(Tracking, ReconcilingLosesNoRecord) {
    tracker->setObservableStorages({a});
    script->changes->add({u"earlier"});
    script->list = []() -> Records { throw std::runtime_error("cannot list"); };
    EXPECT_THROW(tracker->reconcileChangeLists(graph), std::runtime_error);
    EXPECT_THAT(tracker->pollRecords(), ElementsAre(u"earlier"));

    script->list = [changes = script->changes] {
        // This change arrives while the listing runs, so the listing may not cover it and the
        // change has to survive, ahead of what was listed.
        changes->add({u"meanwhile"});
        return Records{u"listed"};
    };
    tracker->reconcileChangeLists(graph);
    EXPECT_THAT(tracker->pollRecords(), ElementsAre(u"meanwhile", u"listed"));
}

} // namespace

} // namespace alm::test
