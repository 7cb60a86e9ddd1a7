#pragma once

#include "view/NodeRenderers.h"
#include "view/model/HierarchyRenderer.h"

#include <future>
#include <unordered_map>

namespace alm::gdb {
class Graph;
}

namespace alm::artifactservice::view {

/// Owns one lazily expanded tree over a graph, makes its nodes, and flattens it into JSON.
///
/// Nodes may be made from any thread. One thread sets the root and flattens, and the graph must not
/// change meanwhile.
///
/// Lock order: a thread locks the node that it expands, then only nodes that it has just made,
/// which nobody else can hold, and last the model's mutex, under which it waits for nothing.
class TreeViewModel : public std::enable_shared_from_this<TreeViewModel> {
public:
    static std::shared_ptr<TreeViewModel> create(std::shared_ptr<gdb::Graph> graph);
    /// Frees the nodes that nothing else refers to, cycles among them included. A node that a
    /// caller still holds keeps its children, and all below it, for as long as it lives; a cycle
    /// among those is not freed when the caller lets go, one more reason why renderers make none.
    ~TreeViewModel();

    const gdb::Graph& getGraph() const { return *graph_; }

    /// The handle of a new node is locked, so that nobody sees the node before it is set up.
    MutableTreeNode createNode();
    /// The live node with that key, or else a new one; true when it is new.
    std::pair<MutableTreeNode, bool> getOrCreateNode(const Uuid& key);

    void setRootNode(std::unique_ptr<INodeRenderer> nodeRenderer,
                     std::unique_ptr<IHierarchyRenderer> hierarchyRenderer);

    /// The tree below the root, or below the node with that id, as flattenTree gives it. The text
    /// "null" when there is no such node.
    std::string transformToTree(std::launch policy);
    std::string transformToTree(std::launch policy, const Uuid& id);

private:
    explicit TreeViewModel(std::shared_ptr<gdb::Graph> graph) : graph_(std::move(graph)) {}

    std::shared_ptr<TreeNode> findNode(const Uuid& id);

    std::shared_ptr<gdb::Graph> graph_;
    std::shared_ptr<TreeNode> root_;

    /// Guards both registries.
    std::mutex mutex_;
    std::unordered_map<Uuid, std::weak_ptr<TreeNode>> nodesByKey_;
    /// Every node. A plain list, since there are many nodes and hardly a search by id.
    std::vector<std::weak_ptr<TreeNode>> nodes_;
};

} // namespace alm::artifactservice::view
