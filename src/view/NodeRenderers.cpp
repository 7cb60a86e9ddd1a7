/*
 * Turns an artifact or a given label into the fields of a tree node. The constructors copy and
 * convert the texts once, and render() lends views of those members; the artifact renderer starts
 * from the basic fields and adds its own.
 */
#include "view/NodeRenderers.h"

#include "foundation/Text.h"

namespace alm::artifactservice::view {

const std::u16string& getDisplayLabel(const Artifact& artifact) {
    return artifact.getLabel().empty() ? artifact.getAddress() : artifact.getLabel();
}

BasicNodeRenderer::BasicNodeRenderer(std::string_view type, std::u16string_view label,
                                     std::string id)
    : id_(std::move(id)), type_(type), label_(fl::i18n::to_string(label)) {}

NodeFields BasicNodeRenderer::render() const {
    return {.id = id_, .type = type_, .label = label_};
}

ap::ArtifactNodeRenderer::ArtifactNodeRenderer(const Artifact& artifact)
    : BasicNodeRenderer(artifact.getType(), getDisplayLabel(artifact),
                        uuidToString(artifact.getUuid())),
      isFile_(artifact.getIsFile()) {
    // The status is that of the artifact's file, read once here, so a later analysis does not
    // change an existing renderer.
    const auto file = artifact.getFile();
    status_ = file.getLastAnalysisStatus();
    errorInfo_ = fl::i18n::to_string(file.getLastAnalysisInfo());
}

NodeFields ap::ArtifactNodeRenderer::render() const {
    auto node = BasicNodeRenderer::render();
    node.isFile = isFile_;
    // NONE gives a status without error info, and SUCCESS leaves both keys unset.
    if (status_ == AnalysisStatusType::NONE) {
        node.analysisStatus = "UNANALYZED";
    } else if (status_ != AnalysisStatusType::SUCCESS) {
        node.analysisStatus = toString(status_);
        node.errorInfo = errorInfo_;
    }
    return node;
}

} // namespace alm::artifactservice::view
