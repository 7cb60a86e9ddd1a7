#pragma once

#include <span>
#include <string>
#include <string_view>

namespace fl::i18n {

/// Replaces "{0}", "{1}", ... by the arguments. Other braces, and placeholders without an argument,
/// stay as they are. Placeholders inside an argument are not replaced.
std::string replace_placeholders(std::string_view format, std::span<const std::string> arguments);

} // namespace fl::i18n
