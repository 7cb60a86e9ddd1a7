#pragma once

#include <future>
#include <string>

namespace alm::artifactservice::view {

class TreeNode;

/// Expands a node and all below it into the text of a JSON array, each object with a random "_Id"
/// and its parent's as "Parent". A node with several parents appears once under each.
///
/// The order goes by batches: a batch of nodes, then what follows from the first half of all their
/// children, then what follows from the second half. With std::launch::async the halves are shared
/// out among a few threads, which have ended when the call does; the order stays the same.
std::string flattenTree(std::launch policy, TreeNode& top);

} // namespace alm::artifactservice::view
