/*
 * Runs each installed handler service over each storage and gathers the artifacts that they report
 * as dirty into one flat list. The storages are first copied into the scratch graph, and the
 * factories get those copies together with that graph.
 */
#include "main/DirtyArtifactDetection.h"

#include "foundation/Logger.h"
#include "main/ScratchGraph.h"
#include "services/HandlerServiceManager.h"

#include <set>

namespace alm {

namespace {

constexpr utils::Logger logger("DirtyArtifactDetection");

// The set sorts the ids and drops duplicates, so a service whose id is listed twice is asked once.
std::set<std::string> installedServiceIds() {
    std::set<std::string> ids;
    for (const auto& metaData : HandlerServiceManager::get().getInstalledServicesMetaData())
        ids.insert(metaData.getId());
    return ids;
}

} // namespace

std::vector<Artifact>
DirtyArtifactDetection::operator()(const std::vector<ArtifactStorage>& storages) const {
    const auto ownStorages = resetScratchGraph(*graph_, storages);
    std::vector<Artifact> dirty;
    for (const auto& id : installedServiceIds()) {
        const auto service = HandlerServiceManager::get().getService(id);
        if (!service) {
            logger.debug("Failed to get service with id {0}.", id);
            continue;
        }
        for (const auto& storage : ownStorages) {
            // Caught inside both loops, so a failure loses one service's result for one storage,
            // and the same service still gets the next storage.
            try {
                const auto found =
                    service->createArtifactFactory(storage, graph_)->createOrGetDirtyArtifacts();
                dirty.insert(dirty.end(), found.begin(), found.end());
            } catch (const std::exception& error) {
                logger.error("Error while searching dirty files with service {0}. {1}.", id,
                             std::string_view(error.what()));
            } catch (...) {
                logger.error("Unknown error while searching dirty files with service {0}.", id);
            }
        }
    }
    return dirty;
}

} // namespace alm
