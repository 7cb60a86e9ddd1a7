/*
 * Decides which storage an address belongs to by putting one yes-or-no question to the handlers
 * until one agrees. The constructor makes the handlers, findFirst walks them, and the lookups by
 * address differ only in the question they pass, exists or ownsAddress. A hit is turned into the
 * graph's own element through the handler's storage uuid.
 */
#include "storage/StorageResolver.h"

#include <algorithm>

namespace alm::artifactservice {

StorageResolver::StorageResolver(gdb::Graph::SharedPtr graph, bool includeEmbedded)
    : storages_(std::move(graph)) {
    // Storages without a handler are left out, so handlers_ holds no null and findFirst can call
    // through each entry.
    for (const auto& storage : storages_.getStorages(includeEmbedded)) {
        if (auto handler = StorageHelper::createHandler(storage))
            handlers_.push_back(std::move(handler));
    }
}

std::shared_ptr<IStorageHandler> StorageResolver::getHandler(const Uuid& storageUuid) const {
    const auto found = std::ranges::find(handlers_, storageUuid, &IStorageHandler::getStorageUuid);
    return found == handlers_.end() ? nullptr : *found;
}

ArtifactStorage StorageResolver::toGraphStorage(const ArtifactStorage& storage) const {
    return storage ? storages_.findStorage(storage.getUuid()) : ArtifactStorage();
}

ArtifactStorage StorageResolver::findStorageWithAddress(const std::u16string& address) const {
    return findFirst(&IStorageHandler::exists, address);
}

ArtifactStorage StorageResolver::findOwningStorage(const std::u16string& address) const {
    return findFirst(&IStorageHandler::ownsAddress, address);
}

ArtifactStorage StorageResolver::resolveStorage(const std::u16string& address,
                                                const ArtifactStorage& storage) const {
    // A named storage that the graph does not have is passed over silently, and the address
    // decides.
    const auto own = toGraphStorage(storage);
    return own ? own : findStorageWithAddress(address);
}

ArtifactStorage StorageResolver::findFirst(AddressTest test, const std::u16string& address) const {
    for (const auto& handler : handlers_) {
        // When several storages match, the earliest in the list wins. The result is still false if
        // that storage has left the graph since the resolver was made.
        if (std::invoke(test, handler, address))
            return storages_.findStorage(handler->getStorageUuid());
    }
    return {};
}

} // namespace alm::artifactservice
