#pragma once

#include "artifacts/Artifact.h"

#include <unordered_map>

namespace alm::artifactservice::view {

/// Which units and components contain which, worked out once for a whole tree. Immutable.
///
/// An element contains those that it reaches over contains and requires relationships without
/// passing through another element. It never contains itself.
class Architecture {
public:
    /// Throws "CyclicArchitecture" when there is a cycle below a top-level element, so that a walk
    /// down from the top always ends.
    explicit Architecture(const std::vector<Artifact>& elements);

    /// The elements that no other contains, components first and then by label.
    const std::vector<Artifact>& getTopLevelElements() const { return topLevel_; }
    /// The top-level elements and all below them, once each. What only a cycle holds is left out.
    const std::vector<Artifact>& getReachableElements() const { return reachable_; }

    /// In the order in which the graph's traversal finds them.
    const std::vector<Artifact>& getContainedElements(const Artifact& element) const {
        return contained_.at(element);
    }
    /// Components first, and then by label.
    std::vector<Artifact> getSortedContainedElements(const Artifact& element) const;

private:
    void walkFromTheTop();

    std::unordered_map<Artifact, std::vector<Artifact>> contained_;
    std::vector<Artifact> topLevel_;
    std::vector<Artifact> reachable_;
};

} // namespace alm::artifactservice::view
