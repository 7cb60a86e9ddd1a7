#include "view/NodeRenderers.h"

#include "foundation/Text.h"

#include <nlohmann/json.hpp>

namespace alm::artifactservice::view {

const std::u16string& getDisplayLabel(const Artifact& artifact) {
    return artifact.getLabel().empty() ? artifact.getAddress() : artifact.getLabel();
}

void BasicNodeRenderer::render(nlohmann::json& node) const {
    node["Id"] = id_;
    node["Type"] = type_;
    node["Label"] = fl::i18n::to_string(label_);
}

ap::ArtifactNodeRenderer::ArtifactNodeRenderer(const Artifact& artifact)
    : BasicNodeRenderer(artifact.getType(), getDisplayLabel(artifact),
                        uuidToString(artifact.getUuid())),
      isFile_(artifact.getIsFile()) {
    const auto file = artifact.getFile();
    status_ = file.getLastAnalysisStatus();
    errorInfo_ = file.getLastAnalysisInfo();
}

void ap::ArtifactNodeRenderer::render(nlohmann::json& node) const {
    BasicNodeRenderer::render(node);
    node["IsFile"] = isFile_;
    if (status_ == AnalysisStatusType::NONE) {
        node["AnalysisStatus"] = "UNANALYZED";
    } else if (status_ != AnalysisStatusType::SUCCESS) {
        node["AnalysisStatus"] = toString(status_);
        node["ErrorInfo"] = fl::i18n::to_string(errorInfo_);
    }
}

} // namespace alm::artifactservice::view
