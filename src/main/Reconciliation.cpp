#include "jobs/Reconcilers.h"
#include "jobs/SafeMultiTransactionList.h"
#include "jobs/SharedDataUpdateJob.h"
#include "main/ArtifactService.h"
#include "services/OperationStatus.h"
#include "storage/ArtifactTracker.h"
#include "storage/StorageHelper.h"
#include "storage/StorageReconciler.h"
#include "support/Messages.h"

namespace alm {

using namespace artifactservice;

bool ArtifactService::isProjectReconciled() const {
    throwIfProjectClosed();
    return projectReconciled_;
}

void ArtifactService::reconcile(bool runFileChanges) {
    initializeStoragesAndObservers();
    tracker_->catchUp();
    // The listing makes up for the analyses that are pending now, unless a running update counts
    // on them. It does not for later ones: a subscriber may apply the listing as it arrives.
    const UuidSet superseded = isUpdatingArtifacts_
                                   ? UuidSet()
                                   : transactionList_->getPendingSet(TransactionType::Analysis);
    try {
        tracker_->reconcileChangeLists(connectedGraph());
    } catch (const fl::filesystem::AccessDenied& error) {
        throwMessage<artifact_service::FolderAccessDenied>(fl::filesystem::to_text(error.path1()));
    }
    UuidSet kept = transactionList_->getPendingSet(TransactionType::Analysis);
    std::erase_if(kept, [&](const Uuid& uuid) { return superseded.contains(uuid); });

    AnalysisReconciler()(connectedGraph(), *transactionList_, std::move(kept));
    FileResolutionReconciler()(connectedGraph(), *transactionList_, false);
    SearchFolderReconciler()(connectedGraph(), *transactionList_, *tracker_, getProjectRoot(),
                             true);
    ElementResolutionReconciler()(connectedGraph(), *transactionList_);
    SharedDataUpdateReconciler()(*transactionList_);

    if (runFileChanges)
        executeTransaction(createOperationForService(*this, 0), TransactionType::FileChange, {});
    projectReconciled_ = true;
}

void ArtifactService::initializeStoragesAndObservers() {
    throwIfFolderGone();
    const auto graph = connectedGraph();
    StorageReconciler()(graph, getProjectRoot());
    tracker_->setObservableStorages(StorageHelper(graph).getStorages(false));
}

void ArtifactService::reconcileSharedData() {
    SharedDataUpdateJob{getProjectRoot()}(*OperationStatus::create(1), *connectedGraph());
    transactionList_->take(TransactionType::SharedDataUpdate);
}

void ArtifactService::reset() {
    throwIfFolderGone();
    if (graph_) {
        // Cleared first: if that cannot be written, the service goes on as it was, still observing.
        connectedGraph()->clear();
        tracker_->setObservableStorages({});
    }
    connectDatabase();
    initializeStoragesAndObservers();
}

} // namespace alm
