#pragma once

#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace alm::utils {

/// A text is not JSON. `what()` is the reason.
struct JsonSyntaxError : std::runtime_error {
    JsonSyntaxError(std::string place, const std::string& reason)
        : runtime_error(reason), place(std::move(place)) {}

    /// Such as "line 3, column 14".
    std::string place;
};

/// Parses a text that is exactly one JSON value, with nothing but white space around it. A zero
/// byte is refused like any other text after the value. Throws the parser's own exceptions:
/// nlohmann::json::parse_error, and nlohmann::json::out_of_range for a number that does not fit.
/// Nesting is not limited.
nlohmann::json parseJsonStrictly(std::string_view text);

/// Throws JsonSyntaxError, at the place of the first bracket too many, when the text nests deeper
/// than `maxNesting`. Reads the text only, whether or not it is JSON.
void checkJsonNesting(std::string_view text, std::size_t maxNesting);

/// Parses JSON from outside, by the rules of parseJsonStrictly. It nests no deeper than
/// `maxNesting`, so the result may be walked recursively. Throws JsonSyntaxError.
nlohmann::json parseJson(std::string_view text, std::size_t maxNesting);

} // namespace alm::utils
