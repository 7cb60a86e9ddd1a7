#pragma once

namespace alm {
class ArtifactHandler;
}
namespace alm::gdb {
class Graph;
}

namespace alm::artifactservice {

class FollowUpWork;

/// Makes a file's elements and references in `graph` those that the handler has analysed.
///
/// An element whose address is still there keeps its artifact, wherever it now is in the file, and
/// an unchanged reference keeps its connection. New references are unconnected. A reference that
/// reached an artifact under another address is disconnected, to be resolved again. Each artifact
/// holds its containments and references in the order in which the handler made them, as after a
/// first analysis, whatever came before.
///
/// Throws when the analysed elements do not form a tree. The caller supplies the transaction.
void mergeAnalysisGraph(gdb::Graph& graph, FollowUpWork& followUp, const ArtifactHandler& handler);

} // namespace alm::artifactservice
