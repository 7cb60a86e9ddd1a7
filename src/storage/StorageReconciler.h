#pragma once

#include "foundation/Path.h"
#include "graph/Graph.h"

namespace alm::artifactservice {

/// Brings a graph's storages in line with those that the project defines, plus the embedded one.
class StorageReconciler {
public:
    /// A storage that is no longer defined goes, with its artifacts. Throws
    /// "InvalidServicePlatform", before the graph is touched, unless a project is open at the root.
    void operator()(const gdb::Graph::SharedPtr& graph,
                    const fl::filesystem::upath& projectRoot) const;
};

} // namespace alm::artifactservice
