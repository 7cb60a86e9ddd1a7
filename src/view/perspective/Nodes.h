#pragma once

#include "view/ArchitectureQueries.h"
#include "view/model/HierarchyRenderer.h"

/// The architecture perspective: the hierarchy renderers that turn a graph into the project's tree.
namespace alm::artifactservice::view::ap {

/// A new node of the type "bucket", whose children `content` makes.
MutableTreeNode makeBucketNode(TreeViewModel& model, std::u16string_view label,
                               std::unique_ptr<IHierarchyRenderer> content);

/// One node for each file that is in the set or has an element there. The elements of the set stand
/// directly below their file, however deep they lie in it. Both levels go by type, then by label.
NodeHandles buildArtifactChildren(TreeViewModel& model, const ArtifactSet& artifacts);

} // namespace alm::artifactservice::view::ap
