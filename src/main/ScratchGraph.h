#pragma once

#include "graph/Graph.h"

namespace alm {

/// Empties a scratch graph and copies the storages into it. Returns the copies, in the same order.
inline std::vector<ArtifactStorage> resetScratchGraph(gdb::Graph& scratch,
                                                      std::vector<ArtifactStorage> storages) {
    scratch.clear();
    for (auto& storage : storages)
        storage = scratch.addStorage(storage);
    return storages;
}

} // namespace alm
