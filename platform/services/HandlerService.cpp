/*
 * Supplies the defaults on which a file format's service builds its artifact creation and its work
 * on single artifacts. Creation searches the graph first, so asking again for a file or element
 * gives the artifact that is already there, and just a miss brings the storage or the file into
 * the graph. Handling goes from an artifact to its file, and through a storage handler to a path
 * or to bytes.
 */
#include "services/HandlerService.h"

#include "foundation/Messages.h"
#include "foundation/Path.h"
#include "foundation/Text.h"
#include "services/HandlerServiceManager.h"
#include "services/StorageFactory.h"
#include "services/StorageHandler.h"

namespace alm {

namespace {

std::unique_ptr<IStorageHandler> requireHandler(const ArtifactStorage& storage) {
    auto handler = StorageFactory::createHandler(storage);
    if (!handler) {
        throw std::invalid_argument("No handler is registered for the storage type \"" +
                                    storage.getType() + "\".");
    }
    return handler;
}

Artifact withCustomData(Artifact artifact, const Parameters& parameters) {
    if (!parameters.empty())
        artifact.setCustomData(CustomData(parameters.begin(), parameters.end()));
    return artifact;
}

} // namespace

ArtifactFactory::ArtifactFactory(ArtifactStorage storage, gdb::Graph::SharedPtr graph)
    : storage_(std::move(storage)), graph_(std::move(graph)) {}

ArtifactFactory::~ArtifactFactory() = default;

// An artifact that exists already is returned as it is: the type and the parameters are not
// applied to it.
Artifact ArtifactFactory::createFile(const std::string& type, const std::u16string& address,
                                     const Parameters& parameters) {
    const auto& handler = getStorageHandler();
    if (!handler.ownsAddress(address)) {
        throw std::invalid_argument("The file \"" + fl::i18n::to_string(address) +
                                    "\" does not belong to the storage.");
    }
    const auto relative = handler.toRelativeAddress(address);
    if (auto existing = graph_->findFile(storage_, relative))
        return existing;

    const Artifact::Builder builder{type, relative,
                                    std::u16string(fl::filesystem::extract_filename(relative))};
    return withCustomData(builder.createFile(graph_->addStorage(storage_)), parameters);
}

Artifact ArtifactFactory::try_createFile(const std::string& type, const std::u16string& address,
                                         const Parameters& parameters) {
    // An empty type is refused first, because getFileType answers with an empty text for a file
    // the service does not take, and the two would compare equal.
    if (type.empty() || !getStorageHandler().ownsAddress(address) || getFileType(address) != type)
        return {};
    return createFile(type, address, parameters);
}

Artifact ArtifactFactory::try_createElement(const std::string& type, const std::u16string& address,
                                            const Artifact& file, const Parameters& parameters) {
    if (address.empty())
        return {};
    // Found by file and address alone, so the type plays no part for an existing element.
    if (auto existing = graph_->findElement(file, address))
        return existing;
    const Artifact::Builder builder{type, address};
    return withCustomData(builder.createElement(graph_->addArtifact(file)), parameters);
}

std::vector<Artifact> ArtifactFactory::createOrGetDirtyArtifacts() {
    return {};
}

// Created at the first need, so a storage type without a handler throws here and not in the
// constructor. The member then stays null, and the next call tries again.
const IStorageHandler& ArtifactFactory::getStorageHandler() {
    if (!storageHandler_)
        storageHandler_ = requireHandler(storage_);
    return *storageHandler_;
}

// graph_ is declared before artifact_ and so is set by the time addArtifact is called on it; the
// parameter has been moved from by then.
ArtifactHandler::ArtifactHandler(const Artifact& artifact, gdb::Graph::SharedPtr graph)
    : graph_(std::move(graph)), artifact_(graph_->addArtifact(artifact)) {}

void ArtifactHandler::open() {
    // This is a copy, so the opener runs without the manager's lock.
    const auto opener = HandlerServiceManager::get().getOpener();
    if (!opener)
        throwMessage<handler_services::NoOpener>(getFilePath());
    opener(getFilePath(), artifact_.getIsElement() ? artifact_.getAddress() : std::u16string());
}

std::vector<std::u16string>
ArtifactHandler::resolveElementAddresses(const std::vector<Slot>& slots) {
    std::vector<std::u16string> addresses;
    addresses.reserve(slots.size());
    for (const auto& slot : slots)
        addresses.push_back(slot.getElementAddress());
    return addresses;
}

std::vector<std::u16string>
ArtifactHandler::redirectElementAddresses(const std::vector<std::u16string>& addresses) {
    return std::vector<std::u16string>(addresses.size());
}

std::u16string ArtifactHandler::getFilePath() const {
    const auto file = artifact_.getFile();
    return requireHandler(file.getStorage())->toAbsoluteAddress(file.getAddress());
}

std::string ArtifactHandler::readContent(std::size_t maxSize) {
    const auto file = artifact_.getFile();
    auto content = requireHandler(file.getStorage())->readContent(file.getAddress(), maxSize);
    // The flag outlasts the checksum it clears. Reads with the checksums A, B, B leave A, then an
    // empty text, and the third must not pass for a first read and store B.
    if (!contentChecksum_.empty() && contentChecksum_ != content.checksum)
        readDifferentContents_ = true;
    contentChecksum_ = readDifferentContents_ ? std::string() : std::move(content.checksum);
    return std::move(content.bytes);
}

} // namespace alm
