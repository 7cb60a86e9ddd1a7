#pragma once

#include "view/model/MutableTreeNode.h"

#include <vector>

namespace alm::artifactservice::view {

class TreeViewModel;

using NodeHandles = std::vector<MutableTreeNode>;

/// Computes the children of one node.
class IHierarchyRenderer {
public:
    virtual ~IHierarchyRenderer() = default;

    /// Makes the children through the model and returns their handles, in display order. It runs
    /// under the lock of the node that is being expanded, which must not be among its own
    /// descendants. Renderers of different nodes may run at the same time.
    virtual NodeHandles createChildren(TreeViewModel& model) const = 0;
};

} // namespace alm::artifactservice::view
