#pragma once

#include "graph/Graph.h"
#include "services/StorageHandler.h"

namespace alm::artifactservice {

/// Answers questions about the storages of one graph. It keeps nothing but the graph.
class StorageHelper {
public:
    explicit StorageHelper(gdb::Graph::SharedPtr graph) : graph_(std::move(graph)) {}

    /// In the graph's order.
    std::vector<ArtifactStorage> getStorages(bool includeEmbedded) const;
    /// Both give a false handle when there is none.
    ArtifactStorage getEmbeddedStorage() const;
    ArtifactStorage findStorage(const Uuid& uuid) const;

    static bool isEmbeddedStorage(const ArtifactStorage& storage);
    /// Whether the folder of the graph's open project has been moved, renamed or deleted. Its files
    /// are then out of reach: none may be taken for removed, nor read at the old path. The user is
    /// told once. Costs a stat.
    static bool projectFolderGone(const gdb::Graph& graph);
    /// Null for a storage of a type that the process does not know.
    static std::shared_ptr<IStorageHandler> createHandler(const ArtifactStorage& storage);

private:
    gdb::Graph::SharedPtr graph_;
};

} // namespace alm::artifactservice
