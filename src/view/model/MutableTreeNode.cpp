/*
 * Edits a tree node under its exclusive lock. Each edit first makes sure that this handle owns the
 * lock, which it then keeps, so other threads see a series of edits only as a whole.
 */
#include "view/model/MutableTreeNode.h"

#include "view/model/HierarchyRenderer.h"
#include "view/model/TreeNode.h"

namespace alm::artifactservice::view {

MutableTreeNode::MutableTreeNode(std::shared_ptr<TreeNode> node)
    : node_(std::move(node)), lock_(node_->mutex_, std::defer_lock) {}

void MutableTreeNode::lock() {
    if (!lock_.owns_lock())
        lock_.lock();
    // The flag is read only with the lock held, as another thread may have expanded the node while
    // this one waited.
    if (node_->populated_)
        throw std::logic_error("A tree node cannot be edited once it is expanded.");
}

void MutableTreeNode::setNodeRenderer(std::unique_ptr<INodeRenderer> renderer) {
    lock();
    node_->nodeRenderer_ = std::move(renderer);
}

void MutableTreeNode::setHierarchyRenderer(std::unique_ptr<IHierarchyRenderer> renderer) {
    lock();
    node_->hierarchyRenderer_ = std::move(renderer);
}

void MutableTreeNode::addChild(const MutableTreeNode& child) {
    // Only the parent is locked. The child is merely referred to, so it may already be expanded.
    lock();
    node_->children_.push_back(child.node_);
}

void MutableTreeNode::setChildren(const std::vector<MutableTreeNode>& children) {
    lock();
    TreeNode::Children nodes;
    nodes.reserve(children.size());
    for (const auto& child : children)
        nodes.push_back(child.node_);
    node_->setChildren(Passkey<MutableTreeNode>(), std::move(nodes));
}

} // namespace alm::artifactservice::view
