/*
 * Builds the nodes for buckets, and for files with their elements. A bucket node gets a hierarchy
 * renderer and is filled when it is expanded. buildArtifactChildren instead makes both of its
 * levels at once, so its nodes carry no hierarchy renderer.
 */
#include "view/perspective/Nodes.h"

#include "view/SiblingOrder.h"
#include "view/model/TreeViewModel.h"

namespace alm::artifactservice::view::ap {

namespace {

MutableTreeNode makeArtifactNode(TreeViewModel& model, const Artifact& artifact) {
    auto node = model.createNode();
    node.setNodeRenderer(std::make_unique<ArtifactNodeRenderer>(artifact));
    return node;
}

} // namespace

MutableTreeNode makeBucketNode(TreeViewModel& model, std::u16string_view label,
                               std::unique_ptr<IHierarchyRenderer> content) {
    auto node = model.createNode();
    node.setNodeRenderer(std::make_unique<BasicNodeRenderer>(node_types::bucket, label));
    node.setHierarchyRenderer(std::move(content));
    return node;
}

NodeHandles buildArtifactChildren(TreeViewModel& model, const ArtifactSet& artifacts) {
    std::vector<Artifact> files;
    std::unordered_map<Artifact, std::vector<Artifact>> elementsByFile;
    for (const auto& artifact : artifacts) {
        // Groups by root artifact: elements a and b of file F give one entry for F with the list
        // a, b, whether or not F itself is in the set.
        const auto [entry, isNew] =
            elementsByFile.try_emplace(model.getGraph().getRootArtifact(artifact));
        // The map has no order, so each file is also listed on its first appearance, to be sorted
        // below.
        if (isNew)
            files.push_back(entry->first);
        // A file in the set only opens its group; it must not become its own child.
        if (artifact.getIsElement())
            entry->second.push_back(artifact);
    }
    sortSiblings(files, compareViewChildren);

    NodeHandles fileNodes;
    for (const auto& file : files) {
        auto& fileNode = fileNodes.emplace_back(makeArtifactNode(model, file));
        auto& elements = elementsByFile.at(file);
        sortSiblings(elements, compareViewChildren);
        for (const auto& element : elements)
            fileNode.addChild(makeArtifactNode(model, element));
    }
    return fileNodes;
}

} // namespace alm::artifactservice::view::ap
