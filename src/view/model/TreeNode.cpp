#include "view/model/TreeNode.h"

#include "view/model/HierarchyRenderer.h"
#include "view/model/MutableTreeNode.h"

namespace alm::artifactservice::view {

TreeNode::TreeNode(std::weak_ptr<TreeViewModel> model) : model_(std::move(model)) {}

TreeNode::~TreeNode() = default;

std::pair<const TreeNode::Children&, const NodeFields&> TreeNode::getChildren() {
    if (!isPopulated())
        populate();
    return {children_, rendering_};
}

bool TreeNode::isPopulated() const {
    const std::shared_lock lock(mutex_);
    return populated_;
}

void TreeNode::populate() {
    const std::lock_guard lock(mutex_);
    if (populated_)
        return;

    if (hierarchyRenderer_) {
        const auto model = model_.lock();
        if (!model)
            throw std::logic_error("A tree node cannot be expanded once its model is gone.");
        const auto handles = hierarchyRenderer_->createChildren(*model);
        children_.clear();
        children_.reserve(handles.size());
        for (const auto& handle : handles)
            children_.push_back(handle.getNode());
    }

    if (nodeRenderer_)
        rendering_ = nodeRenderer_->render();
    populated_ = true;
}

} // namespace alm::artifactservice::view
