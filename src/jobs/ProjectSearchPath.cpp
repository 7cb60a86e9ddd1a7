/*
 * Reads the entries of the search path under the first project storage and makes them relative to
 * it.
 */
#include "jobs/ProjectSearchPath.h"

#include "storage/SearchPathService.h"
#include "storage/StorageHelper.h"

namespace alm::artifactservice {

ProjectSearchPath getProjectSearchPath(const gdb::Graph::SharedPtr& graph,
                                       const ISearchPathService& searchPath) {
    const auto storages = StorageHelper(graph).getStorages(false);
    const auto handler = storages.empty() ? nullptr : StorageHelper::createHandler(storages[0]);
    // Covers both a project without storages and a storage without a handler. The empty result has
    // a false storage, which callers test.
    if (!handler)
        return {};
    auto entries =
        searchPath.getPathEntriesUnder(storages[0].getCustomData(ArtifactStorage::addressKey));
    for (auto& entry : entries)
        entry = handler->toRelativeAddress(entry);
    return {storages[0], std::move(entries)};
}

} // namespace alm::artifactservice
