#pragma once

#include "graph/Graph.h"

namespace alm {

/// Asks every handler service for the artifacts whose editor holds unsaved changes. They are built
/// in a scratch graph, which every run clears first.
class DirtyArtifactDetection {
public:
    explicit DirtyArtifactDetection(gdb::Graph::SharedPtr scratch) : graph_(std::move(scratch)) {}

    /// Ordered by service id, then by storage. A service that fails is logged and passed over.
    std::vector<Artifact> operator()(const std::vector<ArtifactStorage>& storages) const;

private:
    gdb::Graph::SharedPtr graph_;
};

} // namespace alm
