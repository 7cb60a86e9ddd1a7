// Finding, moving, opening, loading and closing single artifacts.

#include "main/ArtifactService.h"
#include "main/LoadedArtifact.h"
#include "storage/RootArtifactHelper.h"
#include "support/HandlerLookups.h"
#include "support/Messages.h"
#include "support/ModelLookups.h"

namespace alm {

namespace {

using artifactservice::RootArtifactHelper;
using resource::LoadedArtifact;

std::shared_ptr<ArtifactHandler> createHandler(const Artifact& artifact,
                                               const gdb::Graph::SharedPtr& graph) {
    return requireHandlerService(artifact)->createArtifactHandler(artifact, graph);
}

// The callback holds the service weakly, so a loaded artifact does not keep it alive, and a
// release after the service is gone does nothing.
LoadedArtifact::ReleaseCallback closeArtifactCallback(std::weak_ptr<ArtifactService> weak) {
    return [weak = std::move(weak)](Uuid id) {
        if (const auto service = weak.lock())
            service->closeArtifact(id);
    };
}

} // namespace

// Looks in the graph. connectedGraph throws when the project is closed or not yet connected, so
// nil is left to mean that no root artifact was found.
Uuid ArtifactService::findArtifact(const std::u16string& path) const {
    const auto graph = connectedGraph();
    const auto artifact = RootArtifactHelper(graph).findRootArtifact(graph, path);
    return artifact ? artifact.getUuid() : nilUuid;
}

bool ArtifactService::moveArtifact(const Artifact& artifact, const std::u16string& path,
                                   const ArtifactStorage& storage) {
    const auto graph = connectedGraph();
    return RootArtifactHelper(graph).moveRootArtifact(graph, artifact, path, storage);
}

std::shared_ptr<IStorageHandler>
ArtifactService::resolveStorageHandler(const std::u16string& path) const {
    const artifactservice::StorageResolver resolver(connectedGraph(), false);
    const auto storage = resolver.findStorageWithAddress(path);
    return storage ? resolver.getHandler(storage.getUuid()) : nullptr;
}

// Goes by the graph alone, so files on disk that it does not hold yet make no difference.
bool ArtifactService::isUnanalyzedProject() const {
    return connectedGraph()->getAllFileArtifacts().empty();
}

void ArtifactService::openArtifact(const Uuid& uuid) {
    openArtifactImpl(findArtifactByUuid(connectedGraph()->getModel(), uuid));
}

void ArtifactService::openArtifactOrThrow(const Uuid& uuid) {
    const auto artifact = findArtifactByUuid(connectedGraph()->getModel(), uuid);
    // Tested here because openArtifactImpl returns silently for a false handle.
    if (!artifact)
        throwMessage<artifacts::InvalidArtifact>();
    openArtifactImpl(artifact);
}

void ArtifactService::openArtifactImpl(const Artifact& artifact) {
    if (!artifact)
        return;
    std::shared_ptr<ArtifactHandler> handler;
    try {
        // Only the lookup and creation of the handler are inside the try. A missing service is
        // shown to the user and still reaches the caller, while an exception from open() passes
        // through without a message from here.
        handler = createHandler(artifact, connectedGraph());
    } catch (const Exception<artifact_service::NoServiceForArtifact>& error) {
        notifyUser(UserMessage::error(error));
        throw;
    }
    handler->open();
}

LoadedArtifact ArtifactService::loadArtifact(const Artifact& artifact) {
    if (!artifact || !artifact.getIsFile())
        throwMessage<artifacts::InvalidArtifact>();

    const auto handler = createHandler(artifact, connectedGraph());
    // A file that was loaded before this call gets no release callback, so letting go of this
    // result leaves it loaded. Only the call that loads the file hands out the callback that
    // closes it.
    if (handler->isFileLoaded())
        return LoadedArtifact::create(artifact, false, {});

    // Made before loading, so that a file that fails half-way is closed again.
    auto loaded = LoadedArtifact::create(artifact, true, closeArtifactCallback(self()));
    handler->loadFile();
    return loaded;
}

LoadedArtifact ArtifactService::loadArtifact(const Uuid& uuid) {
    return loadArtifact(findArtifactByUuid(connectedGraph()->getModel(), uuid));
}

// After the project has closed, connectedGraph would throw, so graph_ is read directly. The call
// remains for a null graph_, where it throws.
void ArtifactService::closeArtifact(const Uuid& id) {
    // A file that is still loaded when its project closes must be closed all the same.
    const auto graph = graph_ ? graph_ : connectedGraph();
    // The lookup goes through the index by id, and an id that is no longer there is ignored.
    if (const auto artifact = graph->getIndex<Artifact>().findById(id))
        createHandler(artifact, graph)->closeFile();
}

} // namespace alm
