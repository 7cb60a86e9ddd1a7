#pragma once

#include "storage/StorageHelper.h"

namespace alm::artifactservice {

/// Finds the storage of an address by asking the handler of each storage, in the graph's order.
///
/// The handlers are made once, so the resolver knows only the storages that the graph had at that
/// time. A lookup that finds nothing gives a false handle; a handler's exception passes through.
class StorageResolver {
public:
    StorageResolver(gdb::Graph::SharedPtr graph, bool includeEmbedded);

    /// Null for a storage that the resolver does not know.
    std::shared_ptr<IStorageHandler> getHandler(const Uuid& storageUuid) const;
    /// The graph's own element for a storage of any model.
    ArtifactStorage toGraphStorage(const ArtifactStorage& storage) const;

    /// The storage that holds an item at the address now.
    ArtifactStorage findStorageWithAddress(const std::u16string& address) const;
    /// The storage to which an item at the address would belong. The embedded storage claims every
    /// address without "::".
    ArtifactStorage findOwningStorage(const std::u16string& address) const;
    /// The given storage when the graph has it, otherwise the one that holds the address.
    ArtifactStorage resolveStorage(const std::u16string& address,
                                   const ArtifactStorage& storage) const;

private:
    using AddressTest = bool (IStorageHandler::*)(const std::u16string&) const;

    ArtifactStorage findFirst(AddressTest test, const std::u16string& address) const;

    StorageHelper storages_;
    std::vector<std::shared_ptr<IStorageHandler>> handlers_;
};

} // namespace alm::artifactservice
