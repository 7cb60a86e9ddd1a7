#pragma once

#include "artifacts/TaskEvidence.h"

/// Each of these gives a false handle when the element is missing, gone or of another class.
namespace alm {

inline Artifact castToArtifact(const qf::zero::ModelElement& element) {
    return element.as<Artifact>();
}

inline Artifact findArtifactByUuid(const qf::zero::Model& model, const Uuid& uuid) {
    return castToArtifact(model.findElement(uuid));
}

inline Item findItemByUuid(const qf::zero::Model& model, const Uuid& uuid) {
    return model.findElement(uuid).as<Item>();
}

inline TaskEvidence findTaskEvidenceByUuid(const qf::zero::Model& model, const Uuid& uuid) {
    return model.findElement(uuid).as<TaskEvidence>();
}

} // namespace alm
