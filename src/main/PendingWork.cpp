/*
 * Counts the pending work and changes it when a file is added, touched or removed, or when every
 * file is to be analysed again. Paths are first turned into file artifacts, and analyses are
 * recorded under the artifact's uuid. The graph and the transaction list are written separately,
 * the graph first, so a failed write to the graph leaves the list as it was.
 */
#include "jobs/FollowUpWork.h"
#include "jobs/SafeMultiTransactionList.h"
#include "jobs/SharedDataUpdateJob.h"
#include "main/ArtifactService.h"
#include "storage/RootArtifactHelper.h"
#include "support/ModelLookups.h"

namespace alm {

using namespace artifactservice;

std::size_t ArtifactService::getNumPendingTransactions() const {
    throwIfProjectClosed();
    return transactionList_->pendingCount();
}

std::size_t ArtifactService::getNumPendingTransactions(TransactionType type) const {
    throwIfProjectClosed();
    return transactionList_->pendingCount(type);
}

void ArtifactService::forceFullAnalysis() {
    const auto graph = connectedGraph();
    // Collected here and recorded only after the commit. If the commit throws, no analysis is
    // pending for a checksum that was not cleared.
    FollowUpWork analyses;
    auto transaction = graph->getModel().beginTransaction();
    for (const auto& file : graph->getAllFileArtifacts()) {
        file.setChecksum({});
        analyses.add(TransactionType::Analysis, file.getUuid());
    }
    transaction.commit();
    analyses.recordIn(*transactionList_);
}

Uuid ArtifactService::addArtifact(const std::u16string& path) {
    const auto graph = connectedGraph();
    const Artifact file = RootArtifactHelper(graph).tryCreateRootArtifact(graph, path);
    // The caller learns from nilUuid that the path got no artifact, and nothing is recorded.
    if (!file)
        return nilUuid;
    const Uuid uuid = file.getUuid();
    recordTransaction(TransactionType::Analysis, uuid);
    return uuid;
}

bool ArtifactService::touchArtifact(const std::u16string& path) {
    const auto graph = connectedGraph();
    const Artifact file = RootArtifactHelper(graph).findRootArtifact(graph, path);
    return file && touchArtifact(file.getUuid());
}

bool ArtifactService::touchArtifact(const Uuid& uuid) {
    const Artifact file = findArtifactByUuid(connectedGraph()->getModel(), uuid);
    // An unknown uuid, an element and an embedded artifact all get false, since none of them is a
    // file that could be read again.
    if (!file || !file.getIsFile() || StorageHelper::isEmbeddedStorage(file.getStorage()))
        return false;
    recordTransaction(TransactionType::Analysis, uuid);
    return true;
}

bool ArtifactService::removeArtifact(const std::u16string& path) {
    const auto graph = connectedGraph();
    const Artifact file = RootArtifactHelper(graph).findRootArtifact(graph, path);
    if (!file)
        return false;
    // The uuid and the answer about shared data are read while the artifact is still in the graph,
    // since both are needed after its removal.
    const Uuid uuid = file.getUuid();
    const bool sharedDataChanges = bearsOnSharedData(file);
    // Removed first: if that cannot be written, the file's work must still be pending.
    graph->removeArtifact(file);
    if (sharedDataChanges)
        recordTransaction(TransactionType::SharedDataUpdate, nilUuid);
    transactionList_->remove(TransactionType::Analysis, uuid);
    transactionList_->remove(TransactionType::ElementResolution, uuid);
    return true;
}

} // namespace alm
