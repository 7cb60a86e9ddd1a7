/*
 * Answers for artifacts without a file by asking the artifact service of the project in the
 * storage's folder. Lookups first cut an address to its relative form, so both forms reach the
 * same artifact. The project is found on first need and held by a weak pointer, so a handler does
 * not keep it open. The factory prototype creates the handlers and offers no observer.
 */
#include "storage/EmbeddedStorage.h"

#include "foundation/Digest.h"
#include "foundation/Text.h"
#include "main/ArtifactService.h"
#include "services/ProjectServicePlatform.h"
#include "support/Messages.h"
#include "support/TypeNames.h"

namespace alm::storage {

namespace {

constexpr std::u16string_view separator = u"::";

bool isAbsolute(const std::u16string& address) {
    return address.find(separator) != std::u16string::npos;
}

} // namespace

EmbeddedStorageHandler::EmbeddedStorageHandler(const ArtifactStorage& storage)
    : IStorageHandler(storage), folder_(storage.getCustomData(ArtifactStorage::addressKey)) {}

std::u16string EmbeddedStorageHandler::toAbsoluteAddress(const std::u16string& address) const {
    if (address.empty())
        return folder_;
    // With the folder "/p", "a" becomes "/p::a", while "/p::a" comes back unchanged.
    return isAbsolute(address) ? address : std::u16string(folder_).append(separator) + address;
}

std::u16string EmbeddedStorageHandler::toRelativeAddress(const std::u16string& address) const {
    // Cuts at the first separator, so "/p::a::b" gives "a::b". An address without one is taken as
    // relative already.
    const auto position = address.find(separator);
    return position == std::u16string::npos ? address : address.substr(position + separator.size());
}

std::u16string EmbeddedStorageHandler::toArtifactAddress(const std::u16string& address) const {
    return toRelativeAddress(address);
}

bool EmbeddedStorageHandler::exists(const std::u16string& address) const {
    return static_cast<bool>(getArtifactService()->getEmbeddedArtifact(toRelativeAddress(address)));
}

bool EmbeddedStorageHandler::ownsAddress(const std::u16string& address) const {
    // The empty address belongs to no storage here, although toAbsoluteAddress turns it into the
    // folder.
    return !address.empty() && (!isAbsolute(address) || address.starts_with(folder_));
}

std::string EmbeddedStorageHandler::computeChecksum(const std::u16string& address,
                                                    const std::string* extra) const {
    const auto relative = toRelativeAddress(address);
    const auto artifact = getArtifactService()->getEmbeddedArtifact(relative);
    // A missing artifact throws, so it cannot pass for one whose custom data is empty.
    if (!artifact)
        throwMessage<artifacts::FileNotExisting>(relative, relative);

    foundation::crypto::Sha512 sha;
    for (const auto& [key, value] : artifact.getCustomData())
        sha.update(fl::i18n::to_string(key)).update(fl::i18n::to_string(value));
    return toChecksum(sha.finish(), extra);
}

std::vector<std::u16string> EmbeddedStorageHandler::listAddresses() const {
    std::vector<std::u16string> addresses;
    // Looks the storage up by its custom id in the project's own service, not through the handle
    // given to the constructor. Without such a storage the list is empty.
    if (const auto storage = getArtifactService()->getStorage(getCustomId())) {
        for (const auto& artifact : storage.getArtifacts())
            addresses.push_back(artifact.getAddress());
    }
    return addresses;
}

std::shared_ptr<ArtifactService> EmbeddedStorageHandler::getArtifactService() const {
    // The local shared pointer keeps the platform alive for the rest of the call. Once the
    // platform has gone, the lock gives null and the folder is resolved again.
    auto platform = platform_.lock();
    if (!platform) {
        const auto root = fl::filesystem::to_path(folder_);
        if (!ProjectServicePlatform::isPlatform(root))
            throwMessage<artifact_service::UnresolvableStorage>(folder_);
        platform_ = platform = ProjectServicePlatform::get(root);
    }
    return ArtifactService::get(platform, true);
}

std::string EmbeddedStorageFactoryPrototype::getTypeName() const {
    return std::string(type_names::embeddedStorage);
}

ArtifactStorage EmbeddedStorageFactoryPrototype::createStorage(const qf::zero::Model& model,
                                                               const std::string& customId,
                                                               const Parameters& parameters) const {
    return createFolderStorage(model, customId, parameters);
}

std::unique_ptr<IStorageHandler>
EmbeddedStorageFactoryPrototype::createHandler(const ArtifactStorage& storage) const {
    return std::make_unique<EmbeddedStorageHandler>(storage);
}

std::shared_ptr<IStorageObserver>
EmbeddedStorageFactoryPrototype::createObserver(const ArtifactStorage&) const {
    // ArtifactTracker::observe leaves out a storage whose observer is null, so no change records
    // are kept for it.
    return nullptr;
}

} // namespace alm::storage
