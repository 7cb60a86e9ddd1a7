#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace alm::artifactservice::view {

class IHierarchyRenderer;
class INodeRenderer;
class TreeNode;

/// The handle through which a node is edited. It stays on the thread that made it.
///
/// It takes the node's lock for its first edit, or when told to, and keeps it until it is
/// destroyed. Merely listing a shared node as a child thus never waits, and two parents cannot
/// deadlock over the same children. Editing an expanded node throws std::logic_error.
class MutableTreeNode {
public:
    explicit MutableTreeNode(std::shared_ptr<TreeNode> node);
    MutableTreeNode(MutableTreeNode&&) = default;

    const std::shared_ptr<TreeNode>& getNode() const { return node_; }

    /// Keeps every other thread from expanding or editing the node.
    void lock();

    void setNodeRenderer(std::unique_ptr<INodeRenderer> renderer);
    /// What the renderer makes will replace any children that were added.
    void setHierarchyRenderer(std::unique_ptr<IHierarchyRenderer> renderer);
    void addChild(const MutableTreeNode& child);
    /// Replaces the children that were added by the nodes of these handles, in their order.
    void setChildren(const std::vector<MutableTreeNode>& children);

private:
    std::shared_ptr<TreeNode> node_;
    std::unique_lock<std::shared_mutex> lock_;
};

} // namespace alm::artifactservice::view
