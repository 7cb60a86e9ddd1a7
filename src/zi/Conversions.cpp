/*
 * Converts between the host's values and the types that the services use: uuid lists, JSON and
 * message ids. The functions keep no state. Message ids go through listElements, which brings a
 * lone value, a cell array and a string array into one form, while the uuid lists are mapped text
 * by text.
 */
#include "zi/Conversions.h"

#include "foundation/Json.h"
#include "foundation/Messages.h"
#include "foundation/Text.h"

#include <nlohmann/json.hpp>

namespace alm::zi {

namespace {

// A value that is neither kind of array becomes a list of one, so the caller need not tell
// "component:key" from a list that holds just that.
std::vector<zx::Value> listElements(const zx::Value& value) {
    if (const auto* array = value.as<zx::CellArray>())
        return array->cells;
    const auto* array = value.as<Kestrova::String>();
    if (!array)
        return {value};

    std::vector<zx::Value> elements;
    // A missing text becomes an empty value rather than being left out, so the elements behind it
    // keep their positions.
    for (const auto& text : array->elements)
        elements.push_back(text ? zx::Value(*text) : zx::Value());
    return elements;
}

} // namespace

std::vector<Uuid> parseUuidTextList(const std::vector<std::string>& texts) {
    std::vector<Uuid> uuids(texts.size());
    std::ranges::transform(texts, uuids.begin(), uuidFromString);
    return uuids;
}

std::vector<Uuid> parseUuidTextList(const std::vector<std::u16string>& texts) {
    std::vector<Uuid> uuids(texts.size());
    std::ranges::transform(texts, uuids.begin(), uuidFromUString);
    return uuids;
}

std::vector<std::u16string> formatUuidTextList(const std::vector<Uuid>& uuids) {
    std::vector<std::u16string> texts(uuids.size());
    std::ranges::transform(uuids, texts.begin(), uuidToUString);
    return texts;
}

nlohmann::json parseJson(const std::u16string& text) {
    // As deep as a document may nest. The parser's memory, unbounded, is about 40 times the text.
    constexpr std::size_t maxNesting = 256;
    const auto utf8 = fl::i18n::to_string(text);
    // The check has to precede the parse, which would otherwise already have spent the memory.
    try {
        utils::checkJsonNesting(utf8, maxNesting);
    } catch (const utils::JsonSyntaxError& error) {
        throwMessage<project_except::ServiceArgumentsTooDeep>(error.place,
                                                              std::int64_t{maxNesting});
    }
    return utils::parseJsonStrictly(utf8);
}

std::u16string formatJson(const nlohmann::json& json) {
    return fl::i18n::to_ustring(json.dump());
}

std::optional<resource_core::BaseMsgID> convertBaseMsgIDFromZ(const zx::Value& value) {
    const auto elements = listElements(value);
    const auto* first = elements.empty() ? nullptr : elements.front().as<std::u16string>();
    const auto identifier = first ? fl::i18n::to_string(*first) : std::string();
    // The last colon splits: "a:b:key" gives the component "a:b" and the key "key". An empty list,
    // or a first element that is no text, leaves the identifier empty and so ends here too.
    const auto colon = identifier.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;

    resource_core::BaseMsgID id(identifier.substr(0, colon), identifier.substr(colon + 1));
    // A colon was found, so there is at least one element and subspan(1) stays in range.
    for (const auto& element : std::span(elements).subspan(1)) {
        if (const auto* text = element.as<std::u16string>())
            id.arguments.emplace_back(*text);
        else if (const auto* number = element.as<std::uint64_t>())
            id.arguments.emplace_back(static_cast<std::int64_t>(*number));
        else
            return std::nullopt;
    }
    return id;
}

} // namespace alm::zi
