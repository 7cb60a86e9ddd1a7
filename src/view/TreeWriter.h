#pragma once

#include "foundation/Uuid.h"

#include <optional>

namespace alm::artifactservice::view {

/// What a node says about itself. The texts are borrowed, and need not be well-formed UTF-8.
struct NodeFields {
    std::string_view id = {};
    std::string_view type = {};
    std::string_view label = {};
    std::optional<bool> isFile = {};
    std::optional<std::string_view> analysisStatus = {};
    std::optional<std::string_view> errorInfo = {};
    /// False for a node that has no node renderer: its object holds only "Parent" and "_Id".
    bool rendered = true;
};

/// Writes the tree's array as nlohmann-json would dump it: compact, with sorted keys.
///
/// It goes straight to text because building, dumping and freeing a JSON object for each node took
/// about half the time of the whole call.
class TreeWriter {
public:
    /// The parent of the root is nil, or 0.
    void append(const NodeFields& node, const Uuid& id, const Uuid& parent);
    void append(const NodeFields& node, std::size_t id, std::size_t parent);
    /// Continues with all the nodes of another writer.
    void append(const TreeWriter& other);

    /// There must be a node, the root at least.
    std::string finish() &&;

private:
    template <class Link>
    void appendObject(const NodeFields& node, const Link& id, const Link& parent);
    void appendMember(std::string_view key, const auto& value);
    void appendValue(std::string_view text);
    void appendValue(const Uuid& uuid);
    void appendValue(std::size_t number);

    /// Each object with a comma before it.
    std::string text_;
};

} // namespace alm::artifactservice::view
