#pragma once

#include "services/StorageFactory.h"

namespace alm {

/// The storage of the regular files below a folder; StorageRoot has the rules for its addresses.
/// The pairing key of an address is its file name, so a file that changes folders has moved.
class FileStoragePrototype : public IStorageFactoryPrototype {
public:
    std::string getTypeName() const override { return StorageFactory::fileStorageType; }
    ArtifactStorage createStorage(const qf::zero::Model& model, const std::string& customId,
                                  const Parameters& parameters) const override;
    std::unique_ptr<IStorageHandler> createHandler(const ArtifactStorage& storage) const override;
    std::shared_ptr<IStorageObserver> createObserver(const ArtifactStorage& storage) const override;
};

} // namespace alm
