// Listing and saving the artifacts whose editor holds unsaved changes.

#include "foundation/Messages.h"
#include "main/ArtifactSaveOperation.h"
#include "main/ArtifactService.h"
#include "main/DirtyArtifactDetection.h"
#include "storage/StorageHelper.h"

namespace alm {

namespace {

using artifactservice::StorageHelper;

// Without a database a project's graph looks like any other, so the services' own list decides.
void requireScratchGraph(const gdb::Graph::SharedPtr& scratch) {
    // Comes first, since the next check dereferences the pointer.
    if (!scratch)
        throw std::invalid_argument("The scratch graph is missing. Pass a new, empty graph.");
    // Either condition is enough to refuse: a graph without a database is still turned down when a
    // service holds it.
    if (scratch->hasDatabase() || ArtifactService::isHeldByAService(*scratch)) {
        throw std::invalid_argument("A project's graph cannot serve as a scratch graph, "
                                    "which is cleared. Pass a new, empty graph.");
    }
}

} // namespace

std::vector<Artifact> ArtifactService::getDirtyArtifacts(const gdb::Graph::SharedPtr& scratch) {
    const auto graph = connectedGraph();
    // Must precede the detection, which works in the scratch graph and would otherwise run on a
    // null or a project's own graph.
    requireScratchGraph(scratch);
    auto dirty = DirtyArtifactDetection(scratch)(StorageHelper(graph).getStorages(false));
    // Each unsaved artifact is both told to the user as an error and returned, so a caller that
    // reports the result itself would tell it twice.
    for (const auto& artifact : dirty)
        notifyUser(UserMessage::error(handler_services::UnsavedChanges(artifact.getAddress())));
    return dirty;
}

std::vector<Artifact> ArtifactService::saveArtifacts(const gdb::Graph::SharedPtr& scratch,
                                                     const std::vector<AddressAndType>& records) {
    // Fetched before the scratch graph is checked, so a failure to get the project's graph is the
    // one that the caller sees.
    const auto graph = connectedGraph();
    requireScratchGraph(scratch);
    return ArtifactSaveOperation(scratch)(StorageHelper(graph).getStorages(false), records);
}

} // namespace alm
