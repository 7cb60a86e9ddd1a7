#pragma once

#include "graph/Graph.h"

namespace alm {
class ISearchPathService;
}

namespace alm::artifactservice {

/// The part of the search path that lies in the project.
struct ProjectSearchPath {
    /// The first project storage, which keeps the saved search path. False when there is none.
    ArtifactStorage storage;
    /// The entries below its folder now, as relative addresses, in the order of the search path.
    std::vector<std::u16string> entries;
};

ProjectSearchPath getProjectSearchPath(const gdb::Graph::SharedPtr& graph,
                                       const ISearchPathService& searchPath);

} // namespace alm::artifactservice
