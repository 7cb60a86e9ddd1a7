#include "jobs/Reconcilers.h"

#include "foundation/Features.h"
#include "foundation/Path.h"
#include "jobs/FileResolutionJob.h"
#include "jobs/ProjectSearchPath.h"
#include "jobs/SafeMultiTransactionList.h"
#include "storage/SearchPathService.h"
#include "storage/StorageHelper.h"
#include "support/SortedMerge.h"

#include <algorithm>

namespace alm::artifactservice {

namespace {

SafeMultiTransactionList::UuidSet selectProjectFiles(const gdb::Graph::SharedPtr& graph,
                                                     bool (*select)(const Artifact&)) {
    SafeMultiTransactionList::UuidSet uuids;
    for (const auto& storage : StorageHelper(graph).getStorages(false)) {
        for (const auto& file : storage.getArtifacts()) {
            if (select(file))
                uuids.insert(file.getUuid());
        }
    }
    return uuids;
}

bool needsAnalysis(const Artifact& file) {
    return file.getLastAnalysisStatus() != AnalysisStatusType::SUCCESS;
}

bool handlesUnconnectedReference(const Artifact& file) {
    return std::ranges::any_of(file.getSlots(),
                               [](const Slot& slot) { return !slot.container().getIsConnected(); });
}

/// The files that lie directly in one of the sorted folders.
std::vector<Artifact> findArtifactsInFolders(const gdb::Graph& graph,
                                             const std::vector<std::u16string>& folders) {
    if (folders.empty())
        return {};
    auto files = graph.getAllFileArtifacts();
    std::erase_if(files, [&](const Artifact& file) {
        const std::u16string_view address = file.getAddress();
        const auto slash = address.rfind(u'/');
        const auto folder = address.substr(0, slash == address.npos ? 0 : slash);
        return !std::binary_search(folders.begin(), folders.end(), folder);
    });
    return files;
}

bool anyUnresolvedSymbol(const qf::zero::Model& model) {
    return std::ranges::any_of(Slot::queryUnresolved(model), [](const Slot& slot) {
        return slot.getResolutionType() == ResolutionType::Symbol;
    });
}

/// Returns whether a symbol may now resolve differently.
bool followSearchPath(const gdb::Graph::SharedPtr& graph) {
    auto [storage, current] = getProjectSearchPath(graph, *getSearchPathService());
    if (!storage || current == storage.getZORBINSearchPath())
        return false;
    auto saved = storage.getZORBINSearchPath();
    std::ranges::sort(saved);
    std::ranges::sort(current);
    const auto folders = mergeSorted(saved, current, std::identity(), std::identity());

    // A folder that comes may shadow the file that a symbol has found, and one that goes may end
    // the shadowing of a symbol that is unresolved.
    bool changed = !folders.onlyWanted.empty() ||
                   (!folders.onlyStored.empty() && anyUnresolvedSymbol(graph->getModel()));
    auto transaction = graph->getModel().beginTransaction();
    for (const auto& file : findArtifactsInFolders(*graph, folders.onlyStored))
        changed |= disconnectSymbolReferences(*graph, file);
    for (const auto& file : findArtifactsInFolders(*graph, folders.onlyWanted))
        disconnectReferencesBySymbol(*graph, fl::filesystem::extract_stem(file.getAddress()));
    transaction.commit();
    return changed;
}

} // namespace

void AnalysisReconciler::operator()(const gdb::Graph::SharedPtr& graph,
                                    SafeMultiTransactionList& list,
                                    std::unordered_set<Uuid> kept) const {
    kept.merge(selectProjectFiles(graph, needsAnalysis));
    list.exchange(TransactionType::Analysis, std::move(kept));
}

void FileResolutionReconciler::operator()(const gdb::Graph::SharedPtr& graph,
                                          SafeMultiTransactionList& list,
                                          bool searchPathOnly) const {
    if ((features::ALMVqddSymbolResolution && followSearchPath(graph)) ||
        (!searchPathOnly && !Slot::queryUnresolved(graph->getModel()).empty()))
        list.add(TransactionType::FileResolution, nilUuid);
}

void ElementResolutionReconciler::operator()(const gdb::Graph::SharedPtr& graph,
                                             SafeMultiTransactionList& list) const {
    list.exchange(TransactionType::ElementResolution,
                  selectProjectFiles(graph, handlesUnconnectedReference));
}

void SharedDataUpdateReconciler::operator()(SafeMultiTransactionList& list) const {
    list.add(TransactionType::SharedDataUpdate, nilUuid);
}

} // namespace alm::artifactservice
