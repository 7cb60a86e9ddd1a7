#pragma once

#include "view/Architecture.h"
#include "view/model/HierarchyRenderer.h"

#include <optional>

namespace alm::artifactservice::view::ap {

/// The one node that a unit or component has in this model, shared by all that contain it. An
/// artifact that is both is shown as a component; one that is neither has no node.
std::optional<MutableTreeNode>
makeElementNode(TreeViewModel& model, const std::shared_ptr<const Architecture>& architecture,
                const Artifact& element);

/// The elements that an element contains; for a unit, then its four buckets.
class ArchitectureElement : public IHierarchyRenderer {
public:
    /// `kind` is type_names::unit or type_names::component.
    ArchitectureElement(std::shared_ptr<const Architecture> architecture, Artifact element,
                        std::string_view kind)
        : architecture_(std::move(architecture)), element_(std::move(element)), kind_(kind) {}

    NodeHandles createChildren(TreeViewModel& model) const override;

private:
    std::shared_ptr<const Architecture> architecture_;
    Artifact element_;
    std::string kind_;
};

} // namespace alm::artifactservice::view::ap
