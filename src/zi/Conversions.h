#pragma once

#include "foundation/MessageId.h"
#include "foundation/Uuid.h"
#include "objects/Value.h"

#include <nlohmann/json_fwd.hpp>

/// The conversions that adapters apply on top of those that follow from a signature.
namespace alm::zi {

/// One uuid per text, in order. The first text that is none throws "invalid uuid string".
std::vector<Uuid> parseUuidTextList(const std::vector<std::string>& texts);
std::vector<Uuid> parseUuidTextList(const std::vector<std::u16string>& texts);
std::vector<std::u16string> formatUuidTextList(const std::vector<Uuid>& uuids);

/// Exactly one JSON value, nested no deeper than a document may. Throws the parser's error for any
/// other text, and "ServiceArgumentsTooDeep" for one that nests too deeply.
nlohmann::json parseJson(const std::u16string& text);
/// Compact, with the characters outside ASCII unescaped.
std::u16string formatJson(const nlohmann::json& json);

/// Reads "component:key", or a list of that text and the message's arguments, which are texts or
/// numbers. Nothing for any other value.
std::optional<resource_core::BaseMsgID> convertBaseMsgIDFromZ(const zx::Value& value);

} // namespace alm::zi
