#include "foundation/MessageCatalog.h"
#include "foundation/Text.h"
#include "graph/Graph.h"
#include "jobs/Backlog.h"
#include "jobs/Reconcilers.h"
#include "jobs/SafeMultiTransactionList.h"
#include "main/ArtifactService.h"
#include "staleness/EvidenceBuilder.h"
#include "staleness/StalenessProvider.h"
#include "storage/ArtifactTracker.h"
#include "storage/RootArtifactHelper.h"
#include "support/Messages.h"
#include "support/ModelLookups.h"

#include <set>

namespace alm {

namespace {

using artifactservice::Backlog;
using artifactservice::staleness::EvidenceBuilder;
using artifactservice::staleness::StalenessProvider;

void requireBuilder(const ArtifactService::BuilderPtr& builder) {
    if (!builder)
        throw std::invalid_argument("Task evidence needs an evidence builder, but none was given.");
}

/// The uuids of the files that are named, or that hold what is named. A file that is new to the
/// graph gets its artifact here.
std::set<Uuid> collectFiles(const gdb::Graph::SharedPtr& graph, const std::vector<Uuid>& uuids,
                            const std::vector<EvidenceBuilder::AddressPair>& addresses) {
    std::set<Uuid> files;
    for (const Uuid& uuid : uuids) {
        if (const Artifact artifact = findArtifactByUuid(graph->getModel(), uuid))
            files.insert(graph->getRootArtifact(artifact).getUuid());
    }
    const artifactservice::RootArtifactHelper helper(graph);
    for (const auto& [path, element] : addresses) {
        if (const Artifact file = helper.tryCreateRootArtifact(graph, path))
            files.insert(file.getUuid());
    }
    return files;
}

} // namespace

void ArtifactService::saveInputBaseline(const BuilderPtr& builder) {
    requireBuilder(builder);
    throwIfFolderGone();
    if (builder->getInputBaselined())
        throwMessage<artifact_service::InputBaselined>();
    if (builder->getAutoAnalyze())
        analyzeForBaseline(builder->getInputUuids(), builder->getInputAddresses());
    builder->createInputBaseline(Passkey<ArtifactService>(), connectedGraph());
}

void ArtifactService::saveOutputBaseline(const BuilderPtr& builder) {
    requireBuilder(builder);
    throwIfFolderGone();
    if (builder->getOutputBaselined())
        throwMessage<artifact_service::OutputBaselined>();
    if (builder->getAutoAnalyze())
        analyzeForBaseline(builder->getOutputUuids(), builder->getOutputAddresses());
    builder->createOutputBaseline(Passkey<ArtifactService>(), connectedGraph());
}

Uuid ArtifactService::addTaskEvidence(const BuilderPtr& builder) {
    requireBuilder(builder);
    if (!builder->getInputBaselined())
        saveInputBaseline(builder);
    if (!builder->getOutputBaselined())
        saveOutputBaseline(builder);
    throwIfFolderGone();
    return builder->createIntoGraph(Passkey<ArtifactService>(), connectedGraph());
}

void ArtifactService::analyzeForBaseline(
    const std::vector<Uuid>& uuids, const std::vector<EvidenceBuilder::AddressPair>& addresses) {
    const auto graph = connectedGraph();
    const std::set<Uuid> files = collectFiles(graph, uuids, addresses);
    // An empty set would stand for all pending analyses.
    if (files.empty())
        return;
    UuidSet changedWhileRead;
    executeTransactions(nullptr, {{TransactionType::Analysis, UuidSet(files.begin(), files.end())}},
                        &changedWhileRead);

    // A file that is pending again without a failure to show for it was never looked at. Its
    // checksum is that of an earlier content, which a baseline would pass off as what the task saw.
    for (const Uuid& uuid : files) {
        const Artifact file = findArtifactByUuid(graph->getModel(), uuid);
        if (!file || file.hasFailedAnalysis() ||
            !transactionList_->contains(TransactionType::Analysis, uuid))
            continue;
        const auto cause =
            changedWhileRead.contains(uuid)
                ? fl::i18n::MessageCatalog::get_message(artifact_service::FileChangedWhileRead())
                : fl::i18n::MessageCatalog::get_message(artifact_service::AnalysisNotStored());
        throwMessage<artifact_service::BaselineNotAnalyzed>(file.getAddress(), cause);
    }
}

ArtifactService::StalenessStatuses
ArtifactService::updateStaleness(const std::vector<Uuid>& tasks,
                                 const std::unordered_set<StalenessType>& kinds) {
    // The graph no longer stands for files that are out of reach, so it vouches for no task.
    throwIfFolderGone();
    // A change that the kernel has queued, or that the observers have put off, is one that no
    // update has taken in. A subscriber that hears of it may reset the service.
    tracker_->catchUp();
    const auto graph = connectedGraph();
    // Without a database to keep them, the changes of a file removed, added or moved are refused,
    // and the graph may still show the file as it was.
    graph->checkDatabaseStillThere();
    const std::u16string root = fl::filesystem::to_text(getProjectRoot());
    // What a running update has taken is in no list.
    if (runsUnderway_ != 0)
        throwMessage<artifact_service::UpdatePending>(root, std::int64_t(0));
    const Backlog backlog = takeBacklog(graph);
    forgetStoredWork(backlog, *graph);
    // The work that such an update kept pending may be a file edited or removed, and the user, who
    // has asked for the update, would take this verdict for one on the files as they are.
    if (unstoredWork_)
        throwMessage<artifact_service::UpdateNotStored>(root);
    throwIfVerdictLags(backlog, *graph, tasks, kinds);

    // A stale flag never clears, and the files cannot give it back once a lost log has taken it.
    // The commit writes only flags that were set just now, so a verdict that changes nothing costs
    // no wait for the disk.
    auto transaction = graph->getModel().beginTransaction(/*durable=*/true);
    StalenessStatuses statuses = StalenessProvider().updateStaleness(*graph, tasks, kinds);
    transaction.commit();
    return statuses;
}

ArtifactService::StalenessStatuses
ArtifactService::getStaleness(const std::vector<Uuid>& tasks) const {
    return StalenessProvider().getStaleness(*connectedGraph(), tasks);
}

Backlog ArtifactService::takeBacklog(const gdb::Graph::SharedPtr& graph) {
    return Backlog(graph, *transactionList_, *tracker_, failuresAsRead_);
}

void ArtifactService::forgetStoredWork(const Backlog& backlog, const gdb::Graph& graph) {
    if (unstoredWork_ && !backlog.holdsAnyOf(*unstoredWork_, graph))
        unstoredWork_.reset();
}

void ArtifactService::throwIfVerdictLags(const Backlog& backlog, const gdb::Graph& graph,
                                         const std::vector<Uuid>& tasks,
                                         const std::unordered_set<StalenessType>& kinds) const {
    const bool pathMoved =
        artifactservice::searchFoldersMoved(connectedGraph(), *tracker_, getProjectRoot());
    if (backlog.empty() && !pathMoved)
        return;
    const auto reads = StalenessProvider().findReads(graph, tasks, kinds);
    std::vector<std::u16string> lagging;
    std::set<Uuid> named;
    for (const Artifact& artifact : reads.artifacts) {
        if (const Artifact file = artifact ? artifact.getFile() : Artifact();
            backlog.lags(file) && named.insert(file.getUuid()).second)
            lagging.push_back(file.getAddress());
    }
    std::ranges::sort(lagging, fl::i18n::code_unit_less());
    // A query may read any part of the graph.
    if (lagging.empty() && reads.queries) {
        lagging = backlog.describe(fl::filesystem::to_text(getProjectRoot()));
        // The references that an update would resolve anew may change what a query finds.
        if (lagging.empty() && pathMoved)
            lagging.push_back(fl::filesystem::to_text(getProjectRoot()));
    }
    if (!lagging.empty()) {
        throwMessage<artifact_service::UpdatePending>(lagging.front(),
                                                      std::int64_t(lagging.size() - 1));
    }
}

} // namespace alm
