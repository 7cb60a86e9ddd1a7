#pragma once

#include "artifacts/Artifact.h"

#include <nlohmann/json_fwd.hpp>

/// The keys of a node's JSON object, for both builders. "_Id" and "Parent" are the builders' own.
namespace alm::artifactservice::view {

/// The "Type" of the nodes that stand for no artifact.
namespace node_types {
inline constexpr std::string_view projectRoot = "prjRoot";
inline constexpr std::string_view bucket = "bucket";
} // namespace node_types

/// The artifact's label, or its address when it has none.
const std::u16string& getDisplayLabel(const Artifact& artifact);

class INodeRenderer {
public:
    virtual ~INodeRenderer() = default;

    /// Writes the node's own keys into an object, or into a null value that then becomes one.
    virtual void render(nlohmann::json& node) const = 0;
};

/// Writes "Id", "Type" and "Label".
class BasicNodeRenderer : public INodeRenderer {
public:
    BasicNodeRenderer(std::string_view type, std::u16string label, std::string id = {})
        : id_(std::move(id)), type_(type), label_(std::move(label)) {}

    void render(nlohmann::json& node) const override;

private:
    std::string id_;
    std::string type_;
    std::u16string label_;
};

namespace ap {

/// Adds "IsFile" and, unless the analysis of the artifact's file succeeded, the status keys.
class ArtifactNodeRenderer : public BasicNodeRenderer {
public:
    explicit ArtifactNodeRenderer(const Artifact& artifact);

    void render(nlohmann::json& node) const override;

private:
    bool isFile_;
    AnalysisStatusType status_;
    std::u16string errorInfo_;
};

} // namespace ap

} // namespace alm::artifactservice::view
