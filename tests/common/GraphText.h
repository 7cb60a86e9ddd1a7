#pragma once

#include "graph/Graph.h"

namespace alm::test {

enum class Uuids { Hidden, Shown };

/// Everything that a graph holds, as sorted lines that name elements by address, so that two graphs
/// can be compared and their difference read. A line of its own gives the order of the links that
/// an item holds. Without uuids, the graphs of two folders with the same content give the same
/// text.
std::string graphText(const gdb::Graph& graph, Uuids uuids = Uuids::Hidden);

} // namespace alm::test
