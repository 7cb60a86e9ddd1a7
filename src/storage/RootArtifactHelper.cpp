/*
 * Turns a file path into a storage and an address relative to it, and uses that pair to find,
 * create or move a file artifact in a graph. The operations that take a path start at
 * resolveRootAddress, and its empty pair makes each of them give up. Creation looks in the graph
 * first and turns to the handler services only when nothing is there. The overload that takes an
 * artifact skips path resolution and checks the artifact against the target graph instead.
 */
#include "storage/RootArtifactHelper.h"

#include "foundation/Logger.h"
#include "services/HandlerServiceManager.h"
#include "support/HandlerLookups.h"
#include "support/TypeNames.h"

namespace alm::artifactservice {

namespace {

constexpr utils::Logger logger("ArtifactAddressResolver");

constexpr const char* noStorageFormat =
    "Cannot add the artifact {0} to graph.It is not resolvable to any storage.";
constexpr const char* noHandlerFormat =
    "Cannot add the artifact {0} to graph.No handler can supporting it.";

} // namespace

RootArtifactHelper::RootAddress
RootArtifactHelper::resolveRootAddress(const std::u16string& path,
                                       const ArtifactStorage& storage) const {
    if (path.empty())
        return {};

    // A storage that the graph knows by uuid is taken as named. Otherwise the first storage whose
    // handler says that the path exists is used, even when the caller named an unknown one.
    const auto resolved = resolver_.resolveStorage(path, storage);
    const auto handler = resolved ? resolver_.getHandler(resolved.getUuid()) : nullptr;
    // A storage that the caller names has not been asked about the path yet. It may be the embedded
    // one, which has no handler here, or the path may lie outside it or be its very folder.
    if (handler && (!storage || handler->ownsAddress(path))) {
        // An empty relative address counts as a refusal, so a pair with a storage has an address
        // too.
        if (auto address = handler->toRelativeAddress(path); !address.empty())
            return {std::move(address), resolved};
    }

    logger.debug(noStorageFormat, path);
    return {};
}

Artifact RootArtifactHelper::findRootArtifact(const GraphPtr& graph, const std::u16string& path,
                                              const ArtifactStorage& storage) const {
    const auto [address, resolved] = resolveRootAddress(path, storage);
    return resolved ? graph->findFile(resolved, address) : Artifact();
}

Artifact RootArtifactHelper::tryCreateRootArtifact(const GraphPtr& graph,
                                                   const std::u16string& path,
                                                   const ArtifactStorage& storage) const {
    const auto [address, resolved] = resolveRootAddress(path, storage);
    if (!resolved)
        return {};
    // Handler services are asked only for a path without an artifact. They get the full path and
    // the resolved storage, not the relative address used for this lookup.
    const auto existing = graph->findFile(resolved, address);
    return existing ? existing : createThroughHandlerService(graph, path, resolved);
}

Artifact RootArtifactHelper::createThroughHandlerService(const GraphPtr& graph,
                                                         const std::u16string& path,
                                                         const ArtifactStorage& storage) const {
    const auto extension = extensionOf(path);
    // Tells two refusals apart in the log: no service for the extension at all, or services that
    // exist but decline this file.
    if (!HandlerServiceManager::get().isServiceByExtension(extension)) {
        logger.warn("Cannot add the artifact {0} to graph.No handler found for extension {1}.",
                    path, extension);
        return {};
    }

    // No graph is passed to claimFile, so the factory builds the file in a scratch graph, and
    // addArtifact then brings the finished artifact into the real one.
    if (const auto claim = claimFile(storage, path))
        return graph->addArtifact(claim.factory->createFile(claim.type, path, {}));
    logger.warn(noHandlerFormat, path);
    return {};
}

Artifact RootArtifactHelper::tryCreateRootArtifact(const GraphPtr& graph,
                                                   const Artifact& artifact) const {
    if (!artifact) {
        logger.warn("Cannot add the artifact to graph.The passed item is not valid.");
        return {};
    }
    // This test comes before the file test, so an artifact of this graph comes back unchanged even
    // when it is not a file.
    if (artifact.getModel() == graph->getModel())
        return artifact;

    if (!artifact.getIsFile()) {
        logger.warn("Cannot add artifact {0} to graph. It is not a file.", artifact.getAddress());
        return {};
    }
    // The atomicFile type passes without a handler service; any other type needs one.
    if (artifact.getType() != type_names::atomicFile &&
        !HandlerServiceManager::get().isServiceByType(artifact.getType())) {
        logger.warn(noHandlerFormat, artifact.getAddress());
        return {};
    }
    // The artifact comes from another model, so its storage is matched to one of this graph by
    // custom id. That storage must be there already; none is added for it.
    if (!graph->getStorageByCustomId(artifact.getStorage().getCustomId())) {
        logger.warn(noStorageFormat, artifact.getAddress());
        return {};
    }
    return graph->addArtifact(artifact);
}

bool RootArtifactHelper::moveRootArtifact(const GraphPtr& graph, const Artifact& artifact,
                                          const std::u16string& path,
                                          const ArtifactStorage& storage) const {
    // Unlike tryCreateRootArtifact, a move takes only artifacts of this graph's own model.
    if (!artifact || artifact.getModel() != graph->getModel()) {
        logger.error("Cannot move artifact.The passed item is not valid.");
        return false;
    }
    if (!artifact.getIsFile()) {
        logger.error("Cannot move artifact {0}. It is not a file.", artifact.getAddress());
        return false;
    }
    // Without a named storage the new path must already hold an item, since resolution then goes
    // by existence. A named storage that the graph knows needs only to own the path and give it a
    // relative address.
    const auto [address, resolved] = resolveRootAddress(path, storage);
    if (!resolved) {
        logger.error("Cannot move artifact {0}.New address or storage cannot be resolved.",
                     artifact.getAddress());
        return false;
    }

    logger.info("Moved artifact {0}", artifact.getAddress());
    return static_cast<bool>(graph->moveArtifact(artifact, resolved, address));
}

} // namespace alm::artifactservice
