/*
 * Converts AddressAndType records to JSON and back, with the parent's three keys written and read
 * as a group, so that a record without a parent comes back without one.
 */
#include "support/AddressAndType.h"

#include "foundation/Text.h"

#include <nlohmann/json.hpp>

namespace alm {

void to_json(nlohmann::json& json, const AddressAndType& record) {
    json = {{"IsValid", record.valid},
            {"Uuid", uuidToString(record.uuid)},
            {"Address", fl::i18n::to_string(record.address)},
            {"Type", record.type}};
    // The parent uuid alone decides: when it is nil, the parent's address and type are not written
    // even if they are set.
    if (record.parentUuid != nilUuid) {
        json["ParentUuid"] = uuidToString(record.parentUuid);
        json["ParentAddress"] = fl::i18n::to_string(record.parentAddress);
        json["ParentType"] = record.parentType;
    }
}

void from_json(const nlohmann::json& json, AddressAndType& record) {
    // The subscript refuses anything but an object, but is undefined for a key that is missing.
    const auto field = [&](const char* key) -> const nlohmann::json& {
        return json.is_object() ? json.at(key) : json[key];
    };
    const auto text = [&](const char* key) { return field(key).get<std::string>(); };

    // Clearing first keeps a reused record from holding on to its old parent when the JSON has
    // none.
    record = {};
    record.valid = field("IsValid").get<bool>();
    record.uuid = uuidFromString(text("Uuid"));
    record.address = fl::i18n::to_ustring(text("Address"));
    record.type = text("Type");
    // Once "ParentUuid" is present the other two keys are required, and field throws when one is
    // missing.
    if (json.contains("ParentUuid")) {
        record.parentUuid = uuidFromString(text("ParentUuid"));
        record.parentAddress = fl::i18n::to_ustring(text("ParentAddress"));
        record.parentType = text("ParentType");
    }
}

} // namespace alm
