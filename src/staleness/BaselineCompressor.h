#pragma once

#include "artifacts/Item.h"
#include "staleness/Baseline.h"

namespace alm::gdb {
class Graph;
}

namespace alm::artifactservice::staleness {

/// Reduces the items of a graph to a baseline. The elements of one file share its checksum, and so
/// one entry. A false handle among the items stands for something that was named and not found.
class BaselineCompressor {
public:
    /// A derived input also records the task that derived it. What a query throws is passed on.
    static Baseline compressInputBaseline(const gdb::Graph& graph, const std::vector<Item>& items,
                                          const std::vector<gdb::QueryConfiguration>& queries);
    static Baseline compressOutputBaseline(const gdb::Graph& graph, const std::vector<Item>& items);

private:
    static Baseline compress(const gdb::Graph& graph, const std::vector<Item>& items,
                             bool withDerivingTasks);
};

} // namespace alm::artifactservice::staleness
