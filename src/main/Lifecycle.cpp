// Creating, initialising and closing a project's service.

#include "foundation/MainLoop.h"
#include "jobs/Backlog.h"
#include "jobs/SafeMultiTransactionList.h"
#include "main/ServiceSignals.h"
#include "services/ProjectService.h"
#include "services/ProjectServicePlatform.h"
#include "storage/ArtifactTracker.h"
#include "storage/EmbeddedStorage.h"
#include "storage/StorageReconciler.h"
#include "support/Messages.h"

namespace alm {

namespace {

using fl::filesystem::to_text;

// Returns null when the platform has no service yet. A null platform is refused through
// throwNoProject.
ArtifactService::SharedPtr findService(const ProjectServicePlatform::SharedPtr& platform) {
    if (!platform)
        ProjectServicePlatform::throwNoProject({});
    return std::static_pointer_cast<ArtifactService>(platform->getArtifactService());
}

/// The caller holds StaticServiceMutex.
ArtifactService::SharedPtr findOrCreateService(const ProjectServicePlatform::SharedPtr& platform) {
    auto service = findService(platform);
    if (!service) {
        service = std::make_shared<ArtifactService>(platform->getRootFolder());
        platform->setArtifactService(service);
    }
    return service;
}

/// A callback that passes the service and its own arguments on, for as long as the service lives.
auto whileAlive(const ArtifactService::SharedPtr& service, auto callback) {
    // Holds the service weakly, because the tracker and the transaction list, which receive some
    // of these callbacks, are members of the service: a strong pointer stored there would keep it
    // from ever being destroyed. The lock keeps it alive while the callback runs.
    return [weak = std::weak_ptr(service), callback](const auto&... arguments) {
        if (const auto alive = weak.lock())
            callback(*alive, arguments...);
    };
}

} // namespace

// Keeps two threads from each making a service for the same platform. It is held during
// initialisation too and is not recursive, so code that initialize runs must not come back to a
// path that locks it.
std::mutex ArtifactService::StaticServiceMutex;

// Returns at once if the platform has a service that is good enough for the caller. Otherwise, a
// caller that wants no initialisation gets the service made on its own thread, and one that does
// has it made and initialised on the main thread.
ArtifactService::SharedPtr ArtifactService::get(const ProjectServicePlatform::SharedPtr& platform,
                                                bool initialize) {
    auto service = findService(platform);
    if (service && (!initialize || service->initSuccessful()))
        return service;

    if (!initialize) {
        // The search is repeated under the lock, since another thread may have made the service
        // after the first look.
        const std::lock_guard lock(StaticServiceMutex);
        return findOrCreateService(platform);
    }
    // Owned by the command, which may still run after a wait that failed.
    const auto result = std::make_shared<SharedPtr>();
    cmddistributor::CmdDistributor::runOnMainThread(
        [platform, result] { *result = createAndInitializeOnMainThread(platform); });
    return *result;
}

ArtifactService::SharedPtr ArtifactService::get(const fl::filesystem::upath& projectRoot) {
    const auto platform = ProjectServicePlatform::get(projectRoot);
    if (!platform)
        ProjectServicePlatform::throwNoProject(projectRoot);
    return get(platform, true);
}

ArtifactService::SharedPtr ArtifactService::createAndInitializeOnMainThread(
    const ProjectServicePlatform::SharedPtr& platform) {
    const std::lock_guard lock(StaticServiceMutex);
    auto service = findOrCreateService(platform);
    // Checked again under the lock, since an earlier command may have done the work while this one
    // waited. After a failure the platform keeps the service, and the next call tries the same
    // object again.
    if (!service->initSuccessful())
        service->initialize();
    return service;
}

// Does not subscribe to anything: self() works only once a shared pointer owns the object, which
// is not yet so in a constructor. The subscriptions wait for initializeImpl.
ArtifactService::ArtifactService(fl::filesystem::upath projectRoot)
    : IProjectLifecycleService(std::move(projectRoot)),
      transactionList_(std::make_shared<artifactservice::SafeMultiTransactionList>()),
      tracker_(ArtifactTracker::create(GblStartupCfg_TrackFiles)),
      signals_(std::make_unique<Signals>()) {
    logger_.info("Created artifact service at root {0}", to_text(getProjectRoot()));
    StorageFactory::addPrototype(std::make_unique<storage::EmbeddedStorageFactoryPrototype>());
}

ArtifactService::~ArtifactService() {
    logger_.info("Shutting down artifact service at root {0}", to_text(getProjectRoot()));
    holdGraph(nullptr);
}

void ArtifactService::initializeImpl() {
    cleanupVelmaricTestSessionResultFiles();
    // Comes before the database, so a storage change reported while there is no graph is still
    // noted in storagesChanged_.
    subscribe();
    connectDatabase();
}

// An initialisation that is repeated subscribes again. That records nothing twice, since a uuid is
// pending only once, but it does repeat the dirty-status event.
void ArtifactService::subscribe() {
    const auto project = ProjectService::get(getProjectRoot());
    if (!project)
        ProjectServicePlatform::throwNoProject(getProjectRoot());

    tracker_->connectStorageChanged(
        whileAlive(self(), [](ArtifactService& service, const Uuid& storage, bool empty) {
            // Only a storage that has changes to apply is recorded, under its own uuid. The news
            // that it has become empty adds no work.
            if (!empty)
                service.transactionList_->add(TransactionType::FileChange, storage);
        }));
    transactionList_->connectEmptyChanged(whileAlive(
        self(), [](ArtifactService& service, bool) { service.emitDirtyStatusChanged(); }));

    // Shared data belongs to no single artifact, so the work is recorded under nilUuid. Three
    // label changes before an update thus leave one pending entry. The callback accepts and
    // ignores whatever arguments the signals send.
    const auto recordSharedData = whileAlive(self(), [](ArtifactService& service, const auto&...) {
        service.transactionList_->add(TransactionType::SharedDataUpdate, nilUuid);
    });
    project->onSoftwareClassifierChanged(recordSharedData);
    project->getObserver()->onLabelChanged(recordSharedData);

    project->onStoragesChanged(whileAlive(self(), [](ArtifactService& service) {
        service.storagesChanged_ = true;
        service.followChangedStorages();
    }));
}

void ArtifactService::followChangedStorages() {
    // A pointer of its own keeps the graph alive while the storages are reconciled. With no graph,
    // the flag stays set for a later call.
    const auto graph = graph_;
    if (!storagesChanged_ || !graph)
        return;
    artifactservice::StorageReconciler()(graph, getProjectRoot());
    // Cleared last, so that a reconciliation that throws is tried again on the next call.
    storagesChanged_ = false;
}

void ArtifactService::recordTransaction(TransactionType type, const Uuid& uuid) {
    throwIfProjectClosed();
    transactionList_->add(type, uuid);
}

void ArtifactService::onProjectClosed() {
    // Set first, so the start and dirty-status events are already held back while the observers
    // and the graph are shut down.
    projectClosed_ = true;
    tracker_->setObservableStorages({});
    // A service that was created but never initialised may have no graph.
    if (graph_)
        graph_->close();
}

// Its files are out of reach, and an update would take every one of them for removed.
void ArtifactService::throwIfFolderGone() {
    throwIfProjectClosed();
    const auto project = ProjectService::get(getProjectRoot());
    try {
        if (project)
            project->throwIfFolderGone();
    } catch (const Exception<project_except::ProjectFolderGone>&) {
        // Stops the observers before the same exception goes on to the caller. If no project is
        // found for the root, there is no folder to check and the method returns.
        tracker_->stopObservers();
        throw;
    }
}

// Needs a shared pointer that owns the object, so it must not be called from the constructor or
// destructor.
ArtifactService::SharedPtr ArtifactService::self() const {
    return std::static_pointer_cast<ArtifactService>(
        std::const_pointer_cast<StdShareable>(shared_from_this()));
}

} // namespace alm
