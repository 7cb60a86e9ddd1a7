/*
 * Makes the nodes of units and components and, when such a node is expanded, those of its
 * children. makeElementNode gives a new node an ArchitectureElement as its hierarchy renderer,
 * whose createChildren calls makeElementNode again for the contained elements, so the tree grows
 * by one level per expansion. All these renderers share one Architecture, and the model's registry
 * by key keeps them to one live node per element.
 */
#include "view/perspective/ArchitectureElement.h"

#include "artifacts/TypeNames.h"
#include "view/Labels.h"
#include "view/model/TreeViewModel.h"
#include "view/perspective/Nodes.h"
#include "view/perspective/UnitBuckets.h"

namespace alm::artifactservice::view::ap {

std::optional<MutableTreeNode>
makeElementNode(TreeViewModel& model, const std::shared_ptr<const Architecture>& architecture,
                const Artifact& element) {
    std::string_view kind;
    if (element.hasSharedData(type_names::component))
        kind = type_names::component;
    else if (element.hasSharedData(type_names::unit))
        kind = type_names::unit;
    else
        return std::nullopt;
    const auto id = uuidToString(element.getUuid());

    // The key depends on nothing but kind and uuid, so a second container that reaches the element
    // gets the live node back instead of a twin.
    auto [node, created] = model.getOrCreateNode(nameBasedUuid(nilUuid, std::string(kind) + id));
    if (created) {
        node.setNodeRenderer(std::make_unique<BasicNodeRenderer>(kind, element.getLabel(), id));
        node.setHierarchyRenderer(
            std::make_unique<ArchitectureElement>(architecture, element, kind));
    }
    // A structured binding is not moved implicitly on return, hence the explicit move of the
    // handle.
    return std::move(node);
}

NodeHandles ArchitectureElement::createChildren(TreeViewModel& model) const {
    NodeHandles children;
    for (const auto& contained : architecture_->getContainedElements(element_)) {
        if (auto node = makeElementNode(model, architecture_, contained))
            children.push_back(std::move(*node));
    }

    if (kind_ == type_names::unit) {
        const auto addBucket = [&](std::u16string_view label, auto content) {
            children.push_back(makeBucketNode(model, label, std::move(content)));
        };
        const auto& unit = element_.getUuid();
        addBucket(u"Implemented Requirements", std::make_unique<Requirements>(unit));
        addBucket(catalogLabel<artifact_service::Design>(), std::make_unique<Design>(unit));
        addBucket(u"Tests", std::make_unique<TestCases>(unit, /*subset=*/false));
        addBucket(u"Subset Tests", std::make_unique<TestCases>(unit, /*subset=*/true));
    }
    return children;
}

} // namespace alm::artifactservice::view::ap
