#pragma once

#include "artifacts/Artifact.h"
#include "view/TreeWriter.h"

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

    /// The texts last as long as the renderer.
    virtual NodeFields render() const = 0;
};

/// Gives "Id", "Type" and "Label".
class BasicNodeRenderer : public INodeRenderer {
public:
    BasicNodeRenderer(std::string_view type, std::u16string_view label, std::string id = {});

    NodeFields render() const override;

private:
    std::string id_;
    std::string type_;
    std::string label_;
};

namespace ap {

/// Adds "IsFile" and, unless the analysis of the artifact's file succeeded, the status keys.
class ArtifactNodeRenderer : public BasicNodeRenderer {
public:
    explicit ArtifactNodeRenderer(const Artifact& artifact);

    NodeFields render() const override;

private:
    bool isFile_;
    AnalysisStatusType status_;
    std::string errorInfo_;
};

} // namespace ap

} // namespace alm::artifactservice::view
