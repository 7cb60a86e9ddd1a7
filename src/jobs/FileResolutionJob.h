#pragma once

#include "graph/Graph.h"

#include <set>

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
/// For files of these names, without their folders, that have come or gone where a lookup of a
/// symbol may find them: hands the references by symbol that have found a file, and that a file of
/// such a name may satisfy, back to file resolution, since the file may now shadow theirs or be the
/// one left. Returns whether file resolution is needed: one was handed back, or a reference by
/// symbol that is unresolved may name such a file, in any letter case.
bool reviewReferencesToFiles(gdb::Graph& graph, const std::set<std::u16string>& fileNames);
/// Whether a reference by symbol is unresolved.
bool anyUnresolvedSymbol(const qf::zero::Model& model);

} // namespace alm::artifactservice
