#include "main/TransactionRun.h"

#include "foundation/Features.h"
#include "graph/Graph.h"
#include "jobs/AnalysisJob.h"
#include "jobs/Backlog.h"
#include "jobs/ElementResolutionJob.h"
#include "jobs/FileChangeUpdateJob.h"
#include "jobs/FileResolutionJob.h"
#include "jobs/FollowUpWork.h"
#include "jobs/Reconcilers.h"
#include "jobs/SafeMultiTransactionList.h"
#include "jobs/SharedDataUpdateJob.h"
#include "jobs/Worker.h"
#include "services/OperationStatus.h"
#include "support/Messages.h"
#include "support/ModelLookups.h"

#include <algorithm>
#include <ranges>

namespace alm::artifactservice {

namespace {

constexpr utils::Logger logger("TransactionRun");

using UuidSet = ArtifactService::UuidSet;
using StatusPtr = ArtifactService::StatusPtr;

/// Takes uuids from the pending list for `work`, which erases those that it finishes. The rest are
/// pending again afterwards, however the work ends. An empty set stands for all that are pending.
void withTaken(SafeMultiTransactionList& list, TransactionType type, UuidSet uuids, auto work) {
    if (uuids.empty())
        uuids = list.getPendingSet(type);
    const auto putBack = [&] {
        FollowUpWork unfinished;
        for (const Uuid& uuid : uuids)
            unfinished.add(type, uuid);
        unfinished.recordIn(list);
    };
    try {
        // Not `take`, whose result would be lost if a subscriber threw.
        list.remove(type, uuids);
        work(uuids);
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
}

/// An order that does not depend on random uuids, and keeps the database's writes close together.
std::vector<Uuid> inOrderOfCreation(const qf::zero::Model& model, const UuidSet& uuids) {
    std::vector<std::pair<std::uint64_t, Uuid>> keyed;
    for (const Uuid& uuid : uuids) {
        const auto element = model.findElement(uuid);
        keyed.emplace_back(element ? element.element().key() : 0, uuid);
    }
    std::ranges::sort(keyed);
    const auto ordered = std::views::values(keyed);
    return {ordered.begin(), ordered.end()};
}

/// What a phase is given.
struct PhaseInput {
    const TransactionRun& run;
    TransactionType type;
    const UuidSet& uuids;
    const StatusPtr& status;
};

/// Keeps the files whose latest analysis read them and stored a failure. `result` is null where
/// the analysis did not finish.
void noteFailure(const TransactionRun& run, const Uuid& uuid, const AnalysisResult* result) {
    if (!run.failuresAsRead)
        return;
    if (result && result->analyzed && result->status != AnalysisStatusType::SUCCESS)
        run.failuresAsRead->insert(uuid);
    else
        run.failuresAsRead->erase(uuid);
}

/// Calls `onResult` with the uuid of each job and its result, or null where it did not finish.
template <class JobType>
void runWorker(const PhaseInput& phase, auto onResult) {
    const TransactionRun& run = phase.run;
    withTaken(*run.list, phase.type, phase.uuids, [&](UuidSet& unfinished) {
        const auto graph = run.graph();
        Worker<JobType> worker(phase.status);
        auto& manager = *worker.resourceManager;
        worker.providedRequests = {manager.provideExternal(GraphResource(graph)),
                                   manager.provideExternal(PendingListResource(run.list))};
        if (phase.type == TransactionType::FileChange) {
            worker.providedRequests.push_back(
                manager.provideExternal(TrackerResource(run.tracker)));
        }

        using Produced = typename JobType::ProducedResource;
        std::vector<std::pair<Uuid, std::shared_ptr<resource2::ResourceRequest<Produced>>>>
            requests;
        for (const Uuid& uuid : inOrderOfCreation(graph->getModel(), unfinished)) {
            requests.emplace_back(uuid,
                                  manager.template requestExternal<Produced>(uuidToUString(uuid)));
        }
        worker();
        for (const auto& [uuid, request] : requests) {
            const auto* result =
                request->available() ? &request->getResource().getValue() : nullptr;
            if (result)
                unfinished.erase(uuid);
            onResult(uuid, result);
        }
    });
}

template <class JobType>
void runWorker(const PhaseInput& phase) {
    runWorker<JobType>(phase, [](const Uuid&, const auto*) {});
}

/// Takes the storages' change records in. A file in error that a record names may hold another
/// content than the failure was of, so its pending analysis no longer reads what the last one read.
void takeFileChanges(const PhaseInput& phase) {
    const TransactionRun& run = phase.run;
    if (run.failuresAsRead && !run.failuresAsRead->empty()) {
        const auto graph = run.graph();
        const Backlog backlog(graph, *run.list, *run.tracker, *run.failuresAsRead);
        std::erase_if(*run.failuresAsRead, [&](const Uuid& uuid) {
            return backlog.lags(findArtifactByUuid(graph->getModel(), uuid));
        });
    }
    runWorker<FileChangeUpdateJob>(phase);
}

/// How often a file is analysed within one run, at most, while it is being written.
constexpr int analysisAttempts = 4;

/// A file whose result was dropped, since it was being written or the disk could not yet vouch
/// that it was not, is analysed again once its stamp has settled, a few times within the run. So a
/// file written just before the update is taken in, and only one that is still being written
/// when the run ends stays pending; the user hears of it.
void analyzeFiles(const PhaseInput& phase) {
    const TransactionRun& run = phase.run;
    // The latest result of each file whose result was dropped.
    std::map<Uuid, AnalysisResult> dropped;
    UuidSet uuids = phase.uuids;
    for (int attempt = 1;; ++attempt) {
        UuidSet retry;
        std::optional<std::chrono::system_clock::time_point> retryFrom;
        runWorker<AnalysisJob>({run, phase.type, uuids, phase.status},
                               [&](const Uuid& uuid, const AnalysisResult* result) {
                                   noteFailure(run, uuid, result);
                                   if (!result)
                                       return;
                                   if (!result->changedWhileRead) {
                                       dropped.erase(uuid);
                                       return;
                                   }
                                   dropped.insert_or_assign(uuid, *result);
                                   if (const auto from = result->retryFrom) {
                                       retry.insert(uuid);
                                       retryFrom = std::max(retryFrom.value_or(*from), *from);
                                   }
                               });
        if (!retryFrom || attempt == analysisAttempts || !phase.status->waitUntil(*retryFrom))
            break;
        uuids = std::move(retry);
    }
    if (run.changedWhileRead) {
        for (const auto& [uuid, result] : dropped)
            run.changedWhileRead->insert(uuid);
    }
    if (phase.status->getCanceled())
        return;
    const auto graph = run.graph();
    for (const auto& [uuid, result] : dropped) {
        const Artifact file = findArtifactByUuid(graph->getModel(), uuid);
        if (!file)
            continue;
        logger.warn("Left artifact {0} to the next update, since it is still being written.",
                    file.getAddress());
        phase.status->notifyUser(
            UserMessage::warn(artifact_service::FileBeingWritten(file.getAddress())));
    }
}

/// For a job that works on the whole graph, whichever uuids asked for it.
void runOnceIfPending(const PhaseInput& phase, auto job) {
    withTaken(*phase.run.list, phase.type, {}, [&](UuidSet& unfinished) {
        if (!unfinished.empty())
            job();
        unfinished.clear();
    });
}

/// The uuids of this type stay pending.
void followSearchPath(const PhaseInput& phase) {
    const TransactionRun& run = phase.run;
    FileResolutionReconciler()(run.graph(), *run.list, true);
    if (features::ALMVqddSymbolResolution)
        SearchFolderReconciler()(run.graph(), *run.list, *run.tracker, run.projectRoot, false);
}

void resolveFiles(const PhaseInput& phase) {
    const TransactionRun& run = phase.run;
    runOnceIfPending(phase, [&] { FileResolutionJob()(run.graph(), *run.list, *run.status); });
}

void updateSharedData(const PhaseInput& phase) {
    const TransactionRun& run = phase.run;
    runOnceIfPending(phase,
                     [&] { SharedDataUpdateJob{run.projectRoot}(*run.status, *run.graph()); });
}

/// Runs a phase. A commit that cannot be written, as on a full disk, is told to the user as the
/// jobs tell theirs, and the later phases still run: what the phase took is pending again, and the
/// failed write keeps every task from being judged until it is stored. Returns false after such a
/// failure.
bool runTellingFailedCommits(const PhaseInput& phase, void (*run)(const PhaseInput&)) {
    const auto graph = phase.run.graph();
    const auto failedWrites = graph->failedWrites();
    try {
        run(phase);
    } catch (const IUserException& failure) {
        if (graph->failedWrites() == failedWrites)
            throw;
        const auto literal =
            std::ranges::find(transactionTypeLiterals, phase.type,
                              &decltype(transactionTypeLiterals)::value_type::second);
        logger.error("The work of {0} could not be stored: {1}", literal->first,
                     failure.ToUstring());
        phase.status->notifyUser(UserMessage::error(failure));
        return false;
    }
    return true;
}

/// What a phase does about cancellation.
enum class Cancellation { CheckedAfter, NotChecked, RunsAnyway };

struct Phase {
    TransactionType type;
    /// Its share of the run's progress, and its own steps beside those of its jobs.
    unsigned weight;
    unsigned steps;
    Cancellation cancellation;
    void (*run)(const PhaseInput&);
};

using enum TransactionType;
using enum Cancellation;

constexpr Phase phases[] = {
    {FileChange, 1, 0, CheckedAfter, takeFileChanges},
    {SearchPathUpdate, 1, 1, CheckedAfter, followSearchPath},
    {Analysis, 20, 0, CheckedAfter, analyzeFiles},
    {FileResolution, 1, 1, NotChecked, resolveFiles},
    {ElementResolution, 5, 1, CheckedAfter, runWorker<ElementResolutionJob>},
    {SharedDataUpdate, 1, 1, RunsAnyway, updateSharedData},
};

} // namespace

bool TransactionRun::execute(const ArtifactService::TransactionMap& transactions) const {
    // All shares are dealt out first, so that the progress never runs backwards.
    std::vector<std::pair<const Phase&, StatusPtr>> plan;
    for (const Phase& phase : phases) {
        if (transactions.contains(phase.type))
            plan.emplace_back(phase, status->createSubOperation(phase.weight, phase.steps));
    }
    graph()->clearLiveQueryResultCache();

    bool canceled = false;
    bool searchPathStored = true;
    for (const auto& [phase, phaseStatus] : plan) {
        if (canceled && phase.cancellation != RunsAnyway)
            continue;
        // File resolution stores the search path that it resolved by, and the next update would
        // take the changes of that path for followed. They wait for the search path instead.
        if (phase.type == FileResolution && !searchPathStored)
            continue;
        const bool stored = runTellingFailedCommits(
            {*this, phase.type, transactions.at(phase.type), phaseStatus}, phase.run);
        if (phase.type == SearchPathUpdate)
            searchPathStored = stored;
        if (phase.cancellation == CheckedAfter && status->getCanceled())
            canceled = true;
        else
            phaseStatus->progress();
    }
    return !canceled;
}

} // namespace alm::artifactservice
