// The artifacts that have no file, and whose content is custom data in the graph.

#include "foundation/Text.h"
#include "main/ArtifactService.h"
#include "storage/StorageHelper.h"
#include "support/Messages.h"
#include "support/ModelLookups.h"
#include "support/TypeNames.h"

namespace alm {

namespace {

using artifactservice::StorageHelper;

// Asks for the address together with the embedded storage type, so the address alone does not
// decide the match.
Artifact findEmbedded(const gdb::Graph& graph, const std::u16string& address) {
    return graph.getArtifactByAddress(address, type_names::embeddedStorage);
}

} // namespace

// All checks come before the transaction, so a refused address leaves the graph as it was. An
// address such as "a::b" is refused because the storage's handler does not give it back unchanged.
Artifact ArtifactService::createEmbeddedArtifact(const std::u16string& address,
                                                 const Parameters& parameters) {
    const auto graph = connectedGraph();
    const auto storage = StorageHelper(graph).getEmbeddedStorage();
    if (!storage) {
        throw std::logic_error("Cannot create an embedded artifact before the project's storages "
                               "are set up. Call reconcile first.");
    }
    // The storage would not find such an artifact, and its first analysis would remove it.
    if (address.empty() ||
        StorageHelper::createHandler(storage)->toRelativeAddress(address) != address) {
        throw std::invalid_argument("\"" + fl::i18n::to_string(address) +
                                    "\" cannot be the address of an embedded artifact, which must "
                                    "not be empty or contain \"::\".");
    }
    if (findEmbedded(*graph, address))
        throwMessage<artifact_service::EmbeddedArtifactExists>(address);

    // Durable, since no file could bring the content back.
    auto transaction = graph->getModel().beginTransaction(/*durable=*/true);
    // The graph holds it as a file artifact although there is no file to read. touchArtifact tells
    // it apart by its storage.
    const auto artifact =
        Artifact::Builder{std::string(type_names::atomicFile), address}.createFile(storage);
    artifact.setCustomData(CustomData(parameters.begin(), parameters.end()));
    // Set by hand, since no analysis has run. serviceCall_getArtifactByUuid reports any other
    // status to the client.
    artifact.setLastAnalysisStatus(AnalysisStatusType::SUCCESS);
    transaction.commit();
    return artifact;
}

// An empty address, which createEmbeddedArtifact refuses, gets an empty artifact without a search.
Artifact ArtifactService::getEmbeddedArtifact(const std::u16string& address) const {
    return address.empty() ? Artifact() : findEmbedded(*connectedGraph(), address);
}

// For an address that is not found, an empty artifact is passed on, and the graph's answer is
// returned.
bool ArtifactService::deleteEmbeddedArtifact(const std::u16string& address) {
    return connectedGraph()->removeArtifact(getEmbeddedArtifact(address));
}

bool ArtifactService::deleteEmbeddedArtifact(const Uuid& uuid) {
    // Held in a local so that the lookup and the removal work on the same graph.
    const auto graph = connectedGraph();
    return graph->removeArtifact(findArtifactByUuid(graph->getModel(), uuid));
}

ArtifactStorage ArtifactService::getStorage(const std::string& customId) const {
    return connectedGraph()->getStorageByCustomId(customId);
}

} // namespace alm
