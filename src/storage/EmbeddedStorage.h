#pragma once

#include "services/StorageFactory.h"
#include "services/StorageHandler.h"

namespace alm {
class ArtifactService;
class ProjectServicePlatform;
} // namespace alm

namespace alm::storage {

/// The handler of the storage whose artifacts have no file: their content is their custom data.
///
/// The storage's folder is the project root, and an absolute address is "folder::relative".
/// Whatever needs the artifacts asks that project's service, and throws "UnresolvableStorage" when
/// no project is open there. One thread uses a handler at a time.
class EmbeddedStorageHandler : public IStorageHandler {
public:
    explicit EmbeddedStorageHandler(const ArtifactStorage& storage);

    std::u16string toAbsoluteAddress(const std::u16string& address) const override;
    std::u16string toRelativeAddress(const std::u16string& address) const override;
    std::u16string toArtifactAddress(const std::u16string& address) const override;

    bool exists(const std::u16string& address) const override;
    /// True for any address without "::", and for any that begins with the folder's text.
    bool ownsAddress(const std::u16string& address) const override;
    /// The content is each key followed by its value, in key order, with nothing in between.
    std::string computeChecksum(const std::u16string& address,
                                const std::string* extra = nullptr) const override;
    std::vector<std::u16string> listAddresses() const override;

private:
    std::shared_ptr<ArtifactService> getArtifactService() const;

    std::u16string folder_;
    /// Kept, since finding it takes system calls and `exists` is asked for every unresolved slot.
    mutable std::weak_ptr<ProjectServicePlatform> platform_;
};

/// Makes the embedded storage and its handlers. Nothing observes it.
class EmbeddedStorageFactoryPrototype : public IStorageFactoryPrototype {
public:
    std::string getTypeName() const override;
    ArtifactStorage createStorage(const qf::zero::Model& model, const std::string& customId,
                                  const Parameters& parameters) const override;
    std::unique_ptr<IStorageHandler> createHandler(const ArtifactStorage& storage) const override;
    std::shared_ptr<IStorageObserver> createObserver(const ArtifactStorage& storage) const override;
};

} // namespace alm::storage
