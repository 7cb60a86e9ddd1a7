#pragma once

#include "view/buckets/FilterBucket.h"

namespace alm {

namespace gdb {
class Graph;
}

/// Sorts a project's artifacts into buckets. The root holds the top-level components and units
/// (without ALMComponents: every unit), "Untraced" and, only while analyses are pending, "Errors"
/// and "Unanalyzed" unless they are empty.
///
/// Throws "CyclicArchitectureNoRoot" when each unit and component is contained in another, and
/// "CyclicArchitecture" for a cycle below one that is not.
FilterBucket::SharedPtr buildBucketTree(const gdb::Graph& graph, const std::u16string& projectName,
                                        bool analysesPending);

} // namespace alm
