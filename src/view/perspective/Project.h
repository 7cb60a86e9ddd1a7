#pragma once

#include "view/model/HierarchyRenderer.h"

namespace alm::artifactservice::view::ap {

/// The children of the root: the top-level units and components by label, the buckets of failed and
/// of unanalysed files where there are any, and the bucket of untraced artifacts.
class Project : public IHierarchyRenderer {
public:
    /// Throws "CyclicArchitecture" for a cycle below a top-level element, before any node is made.
    NodeHandles createChildren(TreeViewModel& model) const override;
};

/// The files whose last analysis failed.
class Error : public IHierarchyRenderer {
public:
    NodeHandles createChildren(TreeViewModel& model) const override;
};

/// The files that have not been analysed yet.
class Unanalyzed : public IHierarchyRenderer {
public:
    NodeHandles createChildren(TreeViewModel& model) const override;
};

/// The requirements, test cases and results, but not reports, of no unit and no component.
class Untraced : public IHierarchyRenderer {
public:
    NodeHandles createChildren(TreeViewModel& model) const override;
};

} // namespace alm::artifactservice::view::ap
