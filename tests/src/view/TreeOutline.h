#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

namespace alm::test {

enum class EmptyBuckets { Shown, Hidden };

/// The positions of each node's children. Fails the test unless the root comes first, every "_Id"
/// is unique, and each parent precedes its children.
inline std::vector<std::vector<std::size_t>> linkTree(const nlohmann::json& tree) {
    std::map<nlohmann::json, std::size_t> positions;
    std::vector<std::vector<std::size_t>> children(tree.size());
    for (std::size_t position = 0; position < tree.size(); ++position) {
        const auto& node = tree[position];
        if (position == 0)
            EXPECT_TRUE(node.at("Parent").is_null()) << node;
        else if (const auto parent = positions.find(node.at("Parent")); parent != positions.end())
            children[parent->second].push_back(position);
        else
            ADD_FAILURE() << "No parent before " << node;
        EXPECT_TRUE(positions.emplace(node.at("_Id"), position).second) << "Repeated: " << node;
    }
    return children;
}

/// One line for each node below the root, indented by depth: "label <type> status: text". Buckets
/// go without their type.
inline std::string outline(const nlohmann::json& tree, EmptyBuckets empty = EmptyBuckets::Shown) {
    const auto children = linkTree(tree);
    const auto below = [&](auto& self, std::size_t parent, std::string indent) -> std::string {
        std::string text;
        for (const auto position : children.at(parent)) {
            const auto& node = tree[position];
            const auto type = node.value("Type", "bucket");
            const auto content = self(self, position, indent + "  ");
            if (type == "bucket" && content.empty() && empty == EmptyBuckets::Hidden)
                continue;
            text += indent + node.at("Label").get<std::string>();
            if (type != "bucket")
                text += " <" + type + ">";
            if (node.contains("AnalysisStatus"))
                text += " " + node["AnalysisStatus"].get<std::string>();
            if (node.contains("ErrorInfo"))
                text += ": " + node["ErrorInfo"].get<std::string>();
            text += "\n" + content;
        }
        return text;
    };
    // The first line break lets an expected outline start on a line of its own.
    return "\n" + below(below, 0, "");
}

} // namespace alm::test
