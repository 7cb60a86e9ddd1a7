#include "foundation/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace alm::utils {

namespace {

std::string describeOffset(std::string_view text, std::size_t offset) {
    const auto before = text.substr(0, offset);
    const auto lineStart = before.rfind('\n') + 1;
    return "line " + std::to_string(std::ranges::count(before, '\n') + 1) + ", column " +
           std::to_string(before.size() - lineStart + 1);
}

// The parser has no limit of its own, and takes a zero byte for the end of the text.
void checkBeforeParsing(std::string_view text, std::size_t maxNesting) {
    if (const auto offset = text.find('\0'); offset != text.npos)
        throw JsonSyntaxError(describeOffset(text, offset), "it is not text");

    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t offset = 0; offset < text.size(); ++offset) {
        const char character = text[offset];
        if (character == '"') {
            inString = !inString;
        } else if (inString) {
            offset += character == '\\';
        } else if (character == ']' || character == '}') {
            depth -= depth > 0;
        } else if ((character == '[' || character == '{') && ++depth > maxNesting) {
            throw JsonSyntaxError(describeOffset(text, offset), "it is nested too deeply");
        }
    }
}

/// The parser's text after its preamble. It quotes the offending token, which may be of any length.
std::string describeFault(const nlohmann::json::exception& error, std::string_view preambleEnd) {
    constexpr std::size_t maxLength = 200;
    std::string_view reason = error.what();
    reason.remove_prefix(reason.find(preambleEnd) + preambleEnd.size());
    return std::string(reason.substr(0, maxLength));
}

} // namespace

nlohmann::json parseJson(std::string_view text, std::size_t maxNesting) {
    checkBeforeParsing(text, maxNesting);
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        throw JsonSyntaxError(describeOffset(text, error.byte - 1), describeFault(error, ": "));
    } catch (const nlohmann::json::out_of_range& error) {
        throw JsonSyntaxError("a number", describeFault(error, "] "));
    }
}

} // namespace alm::utils
