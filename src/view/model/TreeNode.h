#pragma once

#include "support/Passkey.h"
#include "view/NodeRenderers.h"

#include <shared_mutex>

namespace alm::artifactservice::view {

class IHierarchyRenderer;
class MutableTreeNode;
class TreeViewModel;

/// A node of a lazily expanded tree. Its renderers run once, however many parents list it.
///
/// Safe from any thread. It is edited through a MutableTreeNode, and only until it is expanded.
class TreeNode {
public:
    using Children = std::vector<std::shared_ptr<TreeNode>>;

    explicit TreeNode(std::weak_ptr<TreeViewModel> model);
    /// Takes apart, without recursion, what only this node holds, so that a chain of any depth goes
    /// on any thread. A child that is held elsewhere is left whole.
    ~TreeNode();

    /// Random; the model finds the node by it.
    const Uuid& getId() const { return id_; }

    /// The children and the node's own fields, which the first call computes. Both stay as they are
    /// for the node's life. When a renderer throws, the next call tries again. Waits for a
    /// handle that holds the node's lock, so the caller must not own one.
    std::pair<const Children&, const NodeFields&> getChildren();

    /// Only under the lock of a handle, before the node is expanded.
    void setChildren(Passkey<MutableTreeNode>, Children children) {
        children_ = std::move(children);
    }

    /// Let the model take apart the cycles that only the tree refers to.
    const Children& listChildren(Passkey<TreeViewModel>) const { return children_; }
    Children releaseChildren(Passkey<TreeViewModel>) { return std::move(children_); }

private:
    friend MutableTreeNode;

    bool isPopulated() const;
    void populate();

    const std::weak_ptr<TreeViewModel> model_;
    const Uuid id_ = randomUuid();

    /// Guards everything below.
    mutable std::shared_mutex mutex_;
    std::unique_ptr<IHierarchyRenderer> hierarchyRenderer_;
    std::unique_ptr<INodeRenderer> nodeRenderer_;
    bool populated_ = false;
    Children children_;
    NodeFields rendering_{.rendered = false};
};

} // namespace alm::artifactservice::view
