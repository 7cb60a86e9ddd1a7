#include "graph/Graph.h"
#include "jobs/Backlog.h"
#include "main/ArtifactService.h"
#include "main/TransactionRun.h"
#include "services/OperationStatus.h"
#include "storage/ArtifactTracker.h"
#include "support/Messages.h"

namespace alm {

namespace {

ArtifactService::TransactionMap allPendingWork() {
    ArtifactService::TransactionMap transactions;
    for (const auto& [literal, type] : transactionTypeLiterals)
        transactions[type] = {};
    return transactions;
}

/// Counts a run for as long as it lasts.
class Underway {
public:
    explicit Underway(std::atomic<int>& runs) : runs_(runs) { ++runs_; }
    Underway(const Underway&) = delete;
    ~Underway() { --runs_; }

private:
    std::atomic<int>& runs_;
};

} // namespace

void ArtifactService::updateArtifacts(StatusPtr status) {
    runUpdate(status ? status : createOperationForService(*this, 0), allPendingWork());
}

void ArtifactService::updateArtifacts(const UuidSet& artifacts, StatusPtr status) {
    throwIfProjectClosed();
    if (artifacts.empty())
        return;
    auto transactions = allPendingWork();
    transactions[TransactionType::Analysis] = artifacts;
    runUpdate(status ? status : createOperationForService(*this, 1), transactions);
}

bool ArtifactService::getIsUpdatingArtifacts() const {
    throwIfProjectClosed();
    return isUpdatingArtifacts_;
}

void ArtifactService::runUpdate(const StatusPtr& status, const TransactionMap& transactions) {
    // Before the events, which a closed project never fires.
    throwIfProjectClosed();
    // A listener may close the project, which lets go of the service.
    const SharedPtr alive = self();
    // A listener may also start an update, whose end is not the end of this one.
    const bool nested = isUpdatingArtifacts_.exchange(true);
    std::exception_ptr failure;
    try {
        emitArtifactUpdateStarted();
        executeTransactions(status, transactions);
    } catch (...) {
        failure = std::current_exception();
    }
    isUpdatingArtifacts_ = nested;
    try {
        emitArtifactUpdateEnded();
    } catch (...) {
        // The failure of the update matters more than that of a subscriber.
        if (!failure)
            throw;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void ArtifactService::executeTransactions(StatusPtr status, const TransactionMap& transactions,
                                          UuidSet* changedWhileRead) {
    throwIfFolderGone();
    const auto graph = connectedGraph();
    const auto failedWrites = graph->failedWrites();
    const Underway underway(runsUnderway_);
    // Whatever a phase did not store is pending again when it ends, so what is pending then is
    // the work that the failed write left, and the verdict waits until none of it is.
    const auto noteStoredWork = [&] {
        if (graph->failedWrites() != failedWrites) {
            const auto backlog = takeBacklog(graph);
            if (unstoredWork_)
                unstoredWork_->merge(backlog);
            else
                unstoredWork_ = std::make_unique<artifactservice::Backlog>(backlog);
        } else if (unstoredWork_ && getGraph() == graph) {
            // A graph that a listener has replaced meanwhile may lack more than is pending.
            forgetStoredWork(takeBacklog(graph), *graph);
        }
    };
    bool ranThrough = false;
    try {
        try {
            followChangedStorages();
        } catch (const IUserException& failure) {
            // Told as the phases tell theirs, and tried again by the next update.
            if (graph->failedWrites() == failedWrites)
                throw;
            notifyUser(UserMessage::error(failure));
        }
        // The host's processEvents may have left some folders for later, and no change may be
        // missed. A file written just before is taken in once its times can vouch for it.
        const auto runStatus = status ? status : OperationStatus::create(1);
        tracker_->catchUpSettled(*runStatus);
        const artifactservice::TransactionRun run{[this] { return connectedGraph(); },
                                                  transactionList_,
                                                  tracker_,
                                                  getProjectRoot(),
                                                  runStatus,
                                                  changedWhileRead,
                                                  &failuresAsRead_};
        ranThrough = run.execute(transactions);
    } catch (...) {
        // The failure of the run matters more. The verdict still waits for the files whose work is
        // pending.
        try {
            noteStoredWork();
        } catch (...) {
        }
        throw;
    }
    noteStoredWork();
    if (!ranThrough)
        notifyUser(UserMessage::warn(artifact_service::TraceUpdateCanceled()));
}

void ArtifactService::executeTransaction(StatusPtr status, TransactionType type,
                                         const UuidSet& uuids) {
    executeTransactions(std::move(status), {{type, uuids}});
}

} // namespace alm
