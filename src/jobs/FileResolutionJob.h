#pragma once

#include "graph/Graph.h"

namespace alm {
class OperationStatus;
}

namespace alm::artifactservice {

class SafeMultiTransactionList;

/// Finds the file of every slot that has none, by address or on the search path, and records those
/// files for element resolution. It also saves the search path that it has used.
///
/// A file that exists without an artifact gets one, pending for analysis. A slot that cannot be
/// resolved is reported to the user, and tried again by every later run. A failure changes nothing.
class FileResolutionJob {
public:
    void operator()(const gdb::Graph::SharedPtr& graph, SafeMultiTransactionList& list,
                    OperationStatus& status) const;
};

/// The file that makes the reference.
Artifact getSlotParentArtifact(const Slot& slot);

/// Hands the references that found this file by symbol back to file resolution. False when there
/// are none.
bool disconnectSymbolReferences(gdb::Graph& graph, const Artifact& file);
/// Hands the references by that symbol that have found a file back to file resolution, since a
/// file of that name may have come or gone. False when there are none.
bool disconnectReferencesBySymbol(gdb::Graph& graph, std::u16string_view symbol);

} // namespace alm::artifactservice
