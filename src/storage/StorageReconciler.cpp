/*
 * Compares the storages that a project defines with those that a graph holds and applies the
 * difference. The wanted ones are built in a scratch model, then both lists are sorted by uuid and
 * merged into removed, added and kept. The graph is written only after the merge, so a failure
 * while the definitions are built leaves it as it was.
 */
#include "storage/StorageReconciler.h"

#include "foundation/Logger.h"
#include "services/ProjectService.h"
#include "services/ProjectServicePlatform.h"
#include "services/StorageFactory.h"
#include "support/SortedMerge.h"
#include "support/TypeNames.h"

#include <algorithm>

namespace alm::artifactservice {

namespace {

constexpr utils::Logger logger("StorageReconciler");

std::vector<ArtifactStorage> defineStorages(const qf::zero::Model& scratch,
                                            const fl::filesystem::upath& projectRoot) {
    const auto project = ProjectService::get(projectRoot);
    if (!project)
        ProjectServicePlatform::throwNoProject(projectRoot);

    auto storages = project->getAdapter().createStorages(scratch);
    const std::string embedded(type_names::embeddedStorage);
    // The address holds the project root, which StorageHelper::projectFolderGone reads back to
    // find the open project.
    storages.push_back(StorageFactory(scratch).createStorage(
        embedded, embedded, {{ArtifactStorage::addressKey, fl::filesystem::to_text(projectRoot)}}));
    return storages;
}

} // namespace

void StorageReconciler::operator()(const gdb::Graph::SharedPtr& graph,
                                   const fl::filesystem::upath& projectRoot) const {
    logger.debug("Started reconciliation of storages...");

    const auto scratch = qf::zero::Model::create();
    auto wanted = defineStorages(scratch, projectRoot);
    auto stored = graph->getModel().query<ArtifactStorage>();

    const auto key = &ArtifactStorage::getUuid;
    // The merge needs both lists in uuid order. With A and B stored and B and C wanted, A is
    // removed, C added and B kept. A definition whose uuid changed between runs would count as one
    // removed and one added, and the old storage's artifacts would go.
    std::ranges::sort(wanted, std::less(), key);
    std::ranges::sort(stored, std::less(), key);
    const auto [removed, added, kept] = mergeSorted(stored, wanted, key, key);
    logger.debug("Updating {0} new, {1} removed, {2} existing storages.", added.size(),
                 removed.size(), kept.size());

    for (const auto& definition : added)
        graph->addStorage(definition);
    for (const auto& storage : removed)
        graph->removeStorage(storage);
    // The stored element takes over the definition's values in place, so it is not removed and its
    // artifacts stay.
    for (const auto& [storage, definition] : kept)
        storage.updateFrom(definition);

    logger.debug("Finished reconciliation of storages.");
}

} // namespace alm::artifactservice
