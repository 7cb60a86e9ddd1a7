#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace alm::handlers {

/// Parses JSON that nests no deeper than Document::maxNesting, so the result may be walked
/// recursively. Throws handler_services::MalformedDocument with the line and column of a fault.
nlohmann::json parseJson(std::string_view text, const std::u16string& address);

} // namespace alm::handlers
