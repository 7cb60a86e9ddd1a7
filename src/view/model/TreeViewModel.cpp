#include "view/model/TreeViewModel.h"

#include "foundation/Logger.h"
#include "view/model/Flattening.h"
#include "view/model/TreeNode.h"

#include <algorithm>

namespace alm::artifactservice::view {

namespace {

constexpr utils::Logger logger("TreeViewModel");

} // namespace

std::shared_ptr<TreeViewModel> TreeViewModel::create(std::shared_ptr<gdb::Graph> graph) {
    return std::shared_ptr<TreeViewModel>(new TreeViewModel(std::move(graph)));
}

// Left to their own destructors, the nodes of a cycle would never go. So the nodes that only the
// tree refers to are taken apart first, and a node that is held from outside is left whole, with
// all below it.
TreeViewModel::~TreeViewModel() {
    // A node's references from outside the tree: its use count less those of this list, the root
    // and its parents.
    TreeNode::Children nodes;
    std::unordered_map<const TreeNode*, long> outside;
    outside.reserve(nodes_.size());
    for (const auto& entry : nodes_) {
        if (auto node = entry.lock()) {
            outside.emplace(node.get(), node.use_count() - 1);
            nodes.push_back(std::move(node));
        }
    }
    const auto insideReference = [&](const std::shared_ptr<TreeNode>& node) {
        if (const auto found = outside.find(node.get()); found != outside.end())
            --found->second;
    };
    if (root_)
        insideReference(root_);
    for (const auto& node : nodes)
        std::ranges::for_each(node->listChildren(Passkey<TreeViewModel>()), insideReference);

    // What a held node reaches stays whole as well.
    std::vector<const TreeNode*> held;
    for (const auto& [node, count] : outside) {
        if (count > 0)
            held.push_back(node);
    }
    while (!held.empty()) {
        const auto* node = held.back();
        held.pop_back();
        for (const auto& child : node->listChildren(Passkey<TreeViewModel>())) {
            if (const auto found = outside.find(child.get());
                found != outside.end() && found->second <= 0) {
                found->second = 1;
                held.push_back(child.get());
            }
        }
    }

    TreeNode::Children released;
    for (const auto& node : nodes) {
        if (outside.at(node.get()) <= 0) {
            std::ranges::move(node->releaseChildren(Passkey<TreeViewModel>()),
                              std::back_inserter(released));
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
