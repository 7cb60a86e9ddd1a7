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

/// Parses JSON from outside. It nests no deeper than `maxNesting`, so the result may be walked
/// recursively. Throws JsonSyntaxError.
nlohmann::json parseJson(std::string_view text, std::size_t maxNesting);

} // namespace alm::utils
