#include "jobs/Reconcilers.h"

#include "foundation/Features.h"
#include "foundation/Folder.h"
#include "foundation/Path.h"
#include "foundation/Text.h"
#include "jobs/FileResolutionJob.h"
#include "jobs/ProjectSearchPath.h"
#include "jobs/SafeMultiTransactionList.h"
#include "services/ProjectService.h"
#include "storage/ArtifactTracker.h"
#include "storage/SearchPathService.h"
#include "storage/StorageHelper.h"
#include "support/SortedMerge.h"

#include <algorithm>
#include <set>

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
    std::set<std::u16string> names;
    for (const auto& file : findArtifactsInFolders(*graph, folders.onlyWanted))
        names.emplace(fl::filesystem::extract_filename(file.getAddress()));
    reviewReferencesToFiles(*graph, names);
    transaction.commit();
    return changed;
}

/// The folders that a lookup of a symbol reads, as far as they are the project's, and whose files
/// the storage does not hold: the project's own entries of the search path outside its folder, and
/// those inside it where the storage passes over what they hold, such as ".shared". Then the
/// current folder while a lookup reads it, wherever it lies, so that a move to another is seen as a
/// change of what a lookup reads.
std::vector<std::u16string> getFoldersToObserve(const ProjectService& project,
                                                const IStorageHandler& handler,
                                                const ISearchPathService& searchPath) {
    auto folders = project.getSearchPath();
    std::erase_if(folders, [&](const std::u16string& folder) {
        const auto relative = handler.toRelativeAddress(folder);
        return relative.empty() || handler.ownsAddress(relative);
    });
    if (const auto& pwd = searchPath.getPwd(); !searchPath.isPwdOnPath() && !pwd.empty() &&
                                               std::ranges::find(folders, pwd) == folders.end())
        folders.push_back(pwd);
    return folders;
}

/// The names of the files directly in the folders, as a lookup of a symbol sees them.
std::set<std::u16string> listFileNames(const std::vector<std::u16string>& folders) {
    std::set<std::u16string> names;
    for (const auto& folder : folders) {
        try {
            for (const auto& name :
                 fl::filesystem::listFolder(fl::filesystem::to_path(folder)).files)
                names.insert(fl::i18n::to_ustring(name));
        } catch (const std::filesystem::filesystem_error&) {
            // Then a lookup finds nothing there either.
        }
    }
    return names;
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

void SearchFolderReconciler::operator()(const gdb::Graph::SharedPtr& graph,
                                        SafeMultiTransactionList& list, ArtifactTracker& tracker,
                                        const fl::filesystem::upath& projectRoot, bool all) const {
    const auto project = ProjectService::get(projectRoot);
    const auto storages = StorageHelper(graph).getStorages(false);
    const auto handler = storages.empty() ? nullptr : StorageHelper::createHandler(storages[0]);
    if (!project || !handler)
        return;
    const auto folders = getFoldersToObserve(*project, *handler, *getSearchPathService());
    const auto before = tracker.getObservedFolders();
    // Observed first and listed after, so that no file falls between the two.
    auto come = tracker.observeFolders(storages[0].getUuid(), folders);
    const bool gone = std::ranges::any_of(before, [&](const std::u16string& folder) {
        return std::ranges::find(folders, folder) == folders.end();
    });
    if (all)
        come = folders;
    if (come.empty() && !gone)
        return;
    try {
        auto transaction = graph->getModel().beginTransaction();
        // One that goes may end the shadowing of a symbol that is unresolved.
        const bool changed = reviewReferencesToFiles(*graph, listFileNames(come)) ||
                             (gone && anyUnresolvedSymbol(graph->getModel()));
        transaction.commit();
        if (changed)
            list.add(TransactionType::FileResolution, nilUuid);
    } catch (...) {
        tracker.observeFolders(storages[0].getUuid(), before);
        throw;
    }
}

bool searchFoldersMoved(const gdb::Graph::SharedPtr& graph, const ArtifactTracker& tracker,
                        const fl::filesystem::upath& projectRoot) {
    if (!features::ALMVqddSymbolResolution)
        return false;
    const auto project = ProjectService::get(projectRoot);
    const auto storages = StorageHelper(graph).getStorages(false);
    const auto handler = storages.empty() ? nullptr : StorageHelper::createHandler(storages[0]);
    if (!project || !handler)
        return false;
    auto folders = getFoldersToObserve(*project, *handler, *getSearchPathService());
    auto followed = tracker.getObservedFolders();
    std::ranges::sort(folders);
    std::ranges::sort(followed);
    return folders != followed;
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
