#pragma once

#include "artifacts/Artifact.h"

#include <nlohmann/json_fwd.hpp>

namespace alm {

/// Names an artifact outside any graph, for clients and the host.
struct AddressAndType {
    AddressAndType() = default;
    /// A false handle gives the default record, which is not valid.
    explicit AddressAndType(const Artifact& artifact);

    bool operator==(const AddressAndType&) const = default;

    bool valid = false;
    Uuid uuid{};
    std::string type;
    std::u16string address;

    /// The file of an element; nil and empty for a file.
    Uuid parentUuid{};
    std::string parentType;
    std::u16string parentAddress;
};

// Inline, because the host makes records without linking to the library.
inline AddressAndType::AddressAndType(const Artifact& artifact) {
    if (!artifact)
        return;
    valid = true;
    uuid = artifact.getUuid();
    type = artifact.getType();
    address = artifact.getAddress();

    if (const auto file = artifact.getParentArtifact()) {
        parentUuid = file.getUuid();
        parentType = file.getType();
        parentAddress = file.getAddress();
    }
}

/// The keys are "IsValid", "Uuid", "Address" and "Type" and, unless the parent uuid is nil,
/// "ParentUuid", "ParentAddress" and "ParentType".
void to_json(nlohmann::json& json, const AddressAndType& record);
/// Throws when a key is missing or malformed. The parent is read only where "ParentUuid" is.
void from_json(const nlohmann::json& json, AddressAndType& record);

} // namespace alm
