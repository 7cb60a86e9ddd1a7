/*
 * Turns a stored class id into an empty record of the matching type, whose fields readFields can
 * then fill from a row.
 */
#include "artifacts/Schema.h"

namespace alm::schema {

std::unique_ptr<Element> createBlank(qf::zero::ClassId classId) {
    switch (classId) {
    case StorageClass:
        return std::make_unique<StorageRecord>();
    case ArtifactClass:
        return std::make_unique<ArtifactRecord>();
    case RelationshipClass:
        return std::make_unique<RelationshipRecord>();
    case SharedPropertyClass:
        return std::make_unique<SharedPropertyRecord>();
    case AssociationClass:
        return std::make_unique<AssociationRecord>();
    case TaskEvidenceClass:
        return std::make_unique<TaskEvidenceRecord>();
    case ArtifactBaselineEntryClass:
        return std::make_unique<ArtifactBaselineRecord>();
    case TaskBaselineEntryClass:
        return std::make_unique<TaskBaselineRecord>();
    case QueryBaselineEntryClass:
        return std::make_unique<QueryBaselineRecord>();
    default:
        // An id outside ElementClass, such as 0 or 10, gives null and no exception, so a caller
        // has to test the result before use.
        return nullptr;
    }
}

} // namespace alm::schema
