#pragma once

#include "storage/StorageResolver.h"

namespace alm::artifactservice {

/// Maps the path of a file to its artifact. Cheap to make: build one per operation.
///
/// `graph` is the graph that the helper was made for. With a false `storage` the path decides, and
/// the file must then exist. No path leads into the embedded storage.
///
/// A refusal is a log line and a false result; only the platform's exceptions pass through.
class RootArtifactHelper {
public:
    using GraphPtr = gdb::Graph::SharedPtr;
    using RootAddress = std::pair<std::u16string, ArtifactStorage>;

    explicit RootArtifactHelper(GraphPtr graph) : resolver_(std::move(graph), false) {}

    /// The relative address and the storage of a path; both empty when no storage can hold it.
    RootAddress resolveRootAddress(const std::u16string& path,
                                   const ArtifactStorage& storage = {}) const;

    /// Never creates.
    Artifact findRootArtifact(const GraphPtr& graph, const std::u16string& path,
                              const ArtifactStorage& storage = {}) const;
    /// A missing artifact is made by the first handler service that takes the file.
    Artifact tryCreateRootArtifact(const GraphPtr& graph, const std::u16string& path,
                                   const ArtifactStorage& storage = {}) const;
    /// The graph's counterpart of a file artifact of any model, added when missing.
    Artifact tryCreateRootArtifact(const GraphPtr& graph, const Artifact& artifact) const;

    /// True when the file artifact now has that address.
    bool moveRootArtifact(const GraphPtr& graph, const Artifact& artifact,
                          const std::u16string& path, const ArtifactStorage& storage = {}) const;

private:
    Artifact createThroughHandlerService(const GraphPtr& graph, const std::u16string& path,
                                         const ArtifactStorage& storage) const;

    StorageResolver resolver_;
};

} // namespace alm::artifactservice
