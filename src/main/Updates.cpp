#include "graph/Graph.h"
#include "main/ArtifactService.h"
#include "main/TransactionRun.h"
#include "services/OperationStatus.h"
#include "storage/ArtifactTracker.h"
#include "support/Messages.h"

#include <algorithm>

namespace alm {

namespace {

ArtifactService::TransactionMap allPendingWork() {
    ArtifactService::TransactionMap transactions;
    for (const auto& [literal, type] : transactionTypeLiterals)
        transactions[type] = {};
    return transactions;
}

/// Whether a run of these phases leaves no work pending that a write which failed before left.
/// Each phase takes what the earlier ones record, so a run of only some, or of some of the files,
/// may leave the rest of that work.
bool takesAllWork(const ArtifactService::TransactionMap& transactions) {
    return std::ranges::all_of(transactionTypeLiterals, [&](const auto& entry) {
        const auto phase = transactions.find(entry.second);
        return phase != transactions.end() && phase->second.empty();
    });
}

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
    const auto noteStoredWork = [&](bool ranThrough) {
        if (graph->failedWrites() != failedWrites)
            workUnstored_ = true;
        // A graph that a listener has replaced meanwhile may lack more than this run took.
        else if (ranThrough && takesAllWork(transactions) && connectedGraph() == graph)
            workUnstored_ = false;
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
        // missed.
        tracker_->catchUp();
        const artifactservice::TransactionRun run{[this] { return connectedGraph(); },
                                                  transactionList_,
                                                  tracker_,
                                                  getProjectRoot(),
                                                  status ? status : OperationStatus::create(1),
                                                  changedWhileRead};
        ranThrough = run.execute(transactions);
    } catch (...) {
        noteStoredWork(false);
        throw;
    }
    noteStoredWork(ranThrough);
    if (!ranThrough)
        notifyUser(UserMessage::warn(artifact_service::TraceUpdateCanceled()));
}

void ArtifactService::executeTransaction(StatusPtr status, TransactionType type,
                                         const UuidSet& uuids) {
    executeTransactions(std::move(status), {{type, uuids}});
}

} // namespace alm
