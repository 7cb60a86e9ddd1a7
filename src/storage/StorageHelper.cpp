/*
 * Looks up the storages of a graph, tells the embedded one by its custom id, and checks whether
 * the project's folder is still there. The lookups ask the graph on each call, so they see
 * storages added since the helper was made. StorageResolver builds its list of handlers from
 * getStorages and createHandler.
 */
#include "storage/StorageHelper.h"

#include "foundation/Messages.h"
#include "services/ProjectService.h"
#include "services/StorageFactory.h"
#include "support/TypeNames.h"

namespace alm::artifactservice {

std::vector<ArtifactStorage> StorageHelper::getStorages(bool includeEmbedded) const {
    auto storages = graph_->getModel().query<ArtifactStorage>();
    if (!includeEmbedded)
        std::erase_if(storages, isEmbeddedStorage);
    return storages;
}

ArtifactStorage StorageHelper::getEmbeddedStorage() const {
    return graph_->getStorageByCustomId(type_names::embeddedStorage);
}

ArtifactStorage StorageHelper::findStorage(const Uuid& uuid) const {
    return graph_->getIndex<ArtifactStorage>().findById(uuid);
}

bool StorageHelper::isEmbeddedStorage(const ArtifactStorage& storage) {
    return storage.getCustomId() == type_names::embeddedStorage;
}

// The embedded storage's folder is the project's root.
bool StorageHelper::projectFolderGone(const gdb::Graph& graph) {
    // A graph without an embedded storage, or without an open project at that storage's address,
    // counts as not gone, since there is no folder to check.
    const auto embedded = graph.getStorageByCustomId(type_names::embeddedStorage);
    const auto project =
        embedded ? ProjectService::get(embedded.getCustomData(ArtifactStorage::addressKey))
                 : nullptr;
    // Only ProjectFolderGone becomes a true result; any other exception reaches the caller.
    try {
        if (project)
            project->throwIfFolderGone();
        return false;
    } catch (const Exception<project_except::ProjectFolderGone>&) {
        return true;
    }
}

std::shared_ptr<IStorageHandler> StorageHelper::createHandler(const ArtifactStorage& storage) {
    return StorageFactory::createHandler(storage);
}

} // namespace alm::artifactservice
