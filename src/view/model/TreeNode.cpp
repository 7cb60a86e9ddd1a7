#include "view/model/TreeNode.h"

#include "view/model/HierarchyRenderer.h"
#include "view/model/MutableTreeNode.h"

#include <algorithm>

namespace alm::artifactservice::view {

TreeNode::TreeNode(std::weak_ptr<TreeViewModel> model) : model_(std::move(model)) {}

// Left to their own destructors, the nodes of a long chain would overflow the stack: 5,000 levels
// did on a thread of 128 KiB. So the outermost destructor on a thread lets go of the children one
// by one, and a destructor that it sets off hands its own children to that list. A child thus goes
// only when its last reference does, and nothing is taken from a node that anyone still holds.
TreeNode::~TreeNode() {
    thread_local Children* pending = nullptr;
    if (pending) {
        std::ranges::move(children_, std::back_inserter(*pending));
        return;
    }
    auto below = std::move(children_);
    pending = &below;
    while (!below.empty()) {
        auto child = std::move(below.back());
        below.pop_back();
        child.reset();
    }
    pending = nullptr;
}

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
