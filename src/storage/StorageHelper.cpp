#include "storage/StorageHelper.h"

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

std::shared_ptr<IStorageHandler> StorageHelper::createHandler(const ArtifactStorage& storage) {
    return StorageFactory::createHandler(storage);
}

} // namespace alm::artifactservice
