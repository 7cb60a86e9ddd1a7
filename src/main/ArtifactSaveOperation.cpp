/*
 * Saves artifacts known only by type and address, by rebuilding each in the scratch graph and
 * calling save on its handler. A run resets the graph, then takes the records one by one: the type
 * selects a handler service, whose factory is tried on one storage after another. A record without
 * a service, without an artifact or with a failing save comes back as an artifact in error, and
 * the loop goes on.
 */
#include "main/ArtifactSaveOperation.h"

#include "foundation/Logger.h"
#include "foundation/MessageCatalog.h"
#include "main/ScratchGraph.h"
#include "services/HandlerServiceManager.h"
#include "support/Messages.h"

namespace alm {

namespace {

using fl::i18n::MessageCatalog;

constexpr utils::Logger logger("ArtifactSaveOperation");

// An empty parentAddress marks the record as a file. Otherwise the parent file is built first and
// the element inside it, so address "a" with parent "f" gives file "f", then "a" in it. When the
// file cannot be made, the element is not tried.
Artifact rebuild(ArtifactFactory& factory, const AddressAndType& record) {
    if (record.parentAddress.empty())
        return factory.try_createFile(record.type, record.address, {});
    const auto file = factory.try_createFile(record.parentType, record.parentAddress, {});
    return file ? factory.try_createElement(record.type, record.address, file, {}) : Artifact();
}

/// An artifact that only repeats a record. It gets a storage of its own, where it cannot collide
/// with another record of that address, nor be taken for the real file.
Artifact createStandIn(const gdb::Graph& graph, const AddressAndType& record) {
    const auto storage =
        ArtifactStorage::Builder{"unresolved", uuidToString(randomUuid())}.createStorage(
            graph.getModel());
    const Artifact::Builder builder{record.type, record.address};
    if (record.parentAddress.empty())
        return builder.createFile(storage);
    return builder.createElement(
        Artifact::Builder{record.parentType, record.parentAddress}.createFile(storage));
}

Artifact markFailed(const Artifact& artifact, std::u16string reason) {
    artifact.setLastAnalysisStatus(AnalysisStatusType::ERROR);
    artifact.setLastAnalysisInfo(std::move(reason));
    return artifact;
}

} // namespace

std::vector<Artifact>
ArtifactSaveOperation::operator()(const std::vector<ArtifactStorage>& storages,
                                  const std::vector<AddressAndType>& records) const {
    // From here on the storages returned by the reset are used, not the caller's.
    const auto ownStorages = resetScratchGraph(*graph_, storages);
    std::vector<Artifact> failures;
    for (const auto& record : records) {
        if (const auto failed = save(ownStorages, record))
            failures.push_back(failed);
    }
    return failures;
}

Artifact ArtifactSaveOperation::save(const std::vector<ArtifactStorage>& storages,
                                     const AddressAndType& record) const {
    // Serves the cases where there is no artifact to mark; once one exists, a failing save marks
    // that artifact itself.
    const auto refuse = [&](const resource_core::BaseMsgID& reason) {
        return markFailed(createStandIn(*graph_, record), MessageCatalog::get_message(reason));
    };

    const auto service = HandlerServiceManager::get().getServiceByType(record.type);
    if (!service) {
        logger.error("Unsupported artifact type {0}.", record.type);
        return refuse(artifact_service::SaveUnsupportedType(record.address, record.type));
    }
    const auto artifact = getArtifact(storages, *service, record);
    if (!artifact) {
        logger.debug("Failed to create Artifact with type {0} and address {1}.", record.type,
                     record.address);
        return refuse(artifact_service::SaveUnknownArtifact(record.address, record.type));
    }

    try {
        service->createArtifactHandler(artifact, graph_)->save();
        return {};
    } catch (const std::exception&) {
        return markFailed(artifact, currentExceptionText());
    } catch (...) {
        // Nothing can be read from an exception of unknown type, so the status is ERROR with an
        // empty reason.
        return markFailed(artifact, {});
    }
}

Artifact ArtifactSaveOperation::getArtifact(const std::vector<ArtifactStorage>& storages,
                                            IHandlerService& service,
                                            const AddressAndType& record) const {
    // The order of the storages decides, as the first one to yield an artifact wins. An exception
    // only rules out its own storage: if the first of three throws and the second succeeds, the
    // third is not asked.
    for (const auto& storage : storages) {
        try {
            if (auto artifact = rebuild(*service.createArtifactFactory(storage, graph_), record))
                return artifact;
        } catch (...) {
            logger.debug("Failed to create Artifact of type {0} and address {1} with storage {2}.",
                         record.type, record.address, storage.getCustomId());
        }
    }
    return {};
}

} // namespace alm
