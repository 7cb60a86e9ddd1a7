#pragma once

#include <memory>
#include <string>

namespace alm {

class ArtifactService;

/// Renders a project's architecture as one flat JSON array; docs/service-calls.md has the format.
///
/// The feature ALMTransformToTree2 chooses the builder anew for each call: the tree-view model
/// (model/ and perspective/) or the bucket tree (buckets/). Both only read the graph.
class TransformToTree {
public:
    explicit TransformToTree(std::weak_ptr<ArtifactService> service)
        : service_(std::move(service)) {}

    /// Compact, well-formed UTF-8; the empty text when the service is gone. Runs on the caller's
    /// thread. Throws "CyclicArchitecture" or "CyclicArchitectureNoRoot" when units and components
    /// contain each other, and "InvalidServicePlatform" once the project is closed.
    std::string operator()() const;

private:
    std::weak_ptr<ArtifactService> service_;
};

} // namespace alm
