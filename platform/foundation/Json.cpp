#include "foundation/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace alm::utils {

namespace {

using Json = nlohmann::json;

std::string describeOffset(std::string_view text, std::size_t offset) {
    const auto before = text.substr(0, offset);
    const auto lineStart = before.rfind('\n') + 1;
    return "line " + std::to_string(std::ranges::count(before, '\n') + 1) + ", column " +
           std::to_string(before.size() - lineStart + 1);
}

} // namespace

// The parser has no limit of its own.
void checkJsonNesting(std::string_view text, std::size_t maxNesting) {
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

namespace {

/// Where the parser gives up on a text, as the offset of the last byte that it read. Its exception
/// for a number that does not fit tells no place, so the text is read again to find it.
std::size_t faultOffset(std::string_view text) {
    struct Locator final : nlohmann::json_sax<Json> {
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t position, const std::string&,
                         const Json::exception&) override {
            read = position;
            return false;
        }

        std::size_t read = 0;
    } locator;
    Json::sax_parse(text, &locator);
    return locator.read - (locator.read > 0);
}

/// The parser's text after its preamble. It quotes the offending token, which may be of any length,
/// so a long text is cut at a blank: no word, nor the bytes of one character, is cut in two.
std::string describeFault(const Json::exception& error, std::string_view preambleEnd) {
    constexpr std::size_t maxLength = 200;
    std::string_view reason = error.what();
    reason.remove_prefix(reason.find(preambleEnd) + preambleEnd.size());
    if (reason.size() > maxLength) {
        const auto blank = reason.rfind(' ', maxLength);
        reason = reason.substr(0, blank == reason.npos ? maxLength : blank);
    }
    return std::string(reason);
}

} // namespace

// The parser takes a zero byte for the end of the text, and would ignore whatever follows it.
Json parseJsonStrictly(std::string_view text) {
    if (const auto offset = text.find('\0'); offset != text.npos)
        throw Json::parse_error::create(101, offset + 1, "it is not text", nullptr);
    return Json::parse(text);
}

Json parseJson(std::string_view text, std::size_t maxNesting) {
    try {
        checkJsonNesting(text, maxNesting);
        return parseJsonStrictly(text);
    } catch (const Json::parse_error& error) {
        throw JsonSyntaxError(describeOffset(text, error.byte - 1), describeFault(error, ": "));
    } catch (const Json::out_of_range& error) {
        throw JsonSyntaxError(describeOffset(text, faultOffset(text)), describeFault(error, "] "));
    }
}

} // namespace alm::utils
