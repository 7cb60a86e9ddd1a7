#include "view/model/TreeViewModel.h"

#include "foundation/Logger.h"
#include "view/model/Flattening.h"
#include "view/model/TreeNode.h"

namespace alm::artifactservice::view {

namespace {

constexpr utils::Logger logger("TreeViewModel");

} // namespace

std::shared_ptr<TreeViewModel> TreeViewModel::create(std::shared_ptr<gdb::Graph> graph) {
    return std::shared_ptr<TreeViewModel>(new TreeViewModel(std::move(graph)));
}

// Left to their own destructors, the nodes of a long chain would overflow the stack and those of a
// cycle would never go.
TreeViewModel::~TreeViewModel() {
    TreeNode::Children pending{std::move(root_)};
    while (!pending.empty()) {
        const auto node = std::move(pending.back());
        pending.pop_back();
        if (node) {
            std::ranges::move(node->releaseChildren(Passkey<TreeViewModel>()),
                              std::back_inserter(pending));
        }
    }
}

MutableTreeNode TreeViewModel::createNode() {
    MutableTreeNode handle(std::make_shared<TreeNode>(weak_from_this()));
    handle.lock();
    const std::lock_guard lock(mutex_);
    nodes_.push_back(handle.getNode());
    return handle;
}

std::pair<MutableTreeNode, bool> TreeViewModel::getOrCreateNode(const Uuid& key) {
    // Made in advance, since no node may be locked under the mutex.
    auto candidate = createNode();

    const std::lock_guard lock(mutex_);
    auto& entry = nodesByKey_[key];
    if (auto existing = entry.lock())
        return {MutableTreeNode(std::move(existing)), false};
    entry = candidate.getNode();
    return {std::move(candidate), true};
}

void TreeViewModel::setRootNode(std::unique_ptr<INodeRenderer> nodeRenderer,
                                std::unique_ptr<IHierarchyRenderer> hierarchyRenderer) {
    auto root = createNode();
    root.setNodeRenderer(std::move(nodeRenderer));
    root.setHierarchyRenderer(std::move(hierarchyRenderer));
    root_ = root.getNode();
    logger.debug("Set new root node.");
}

std::string TreeViewModel::transformToTree(std::launch policy) {
    return root_ ? transformToTree(policy, root_->getId()) : "null";
}

std::string TreeViewModel::transformToTree(std::launch policy, const Uuid& id) {
    const auto node = findNode(id);
    return node ? flattenTree(policy, *node) : "null";
}

std::shared_ptr<TreeNode> TreeViewModel::findNode(const Uuid& id) {
    const std::lock_guard lock(mutex_);
    for (const auto& entry : nodes_) {
        if (auto node = entry.lock(); node && node->getId() == id)
            return node;
    }
    return nullptr;
}

} // namespace alm::artifactservice::view
