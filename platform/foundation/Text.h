#pragma once

#include <string>
#include <string_view>

/// Paths, addresses and user texts are UTF-16; types, custom ids and JSON are UTF-8.
///
/// The conversions never fail: an ill-formed sequence becomes U+FFFD, so a result is always safe to
/// put into JSON or hand to the host.
namespace fl::i18n {

std::string to_string(std::u16string_view text);
std::u16string to_ustring(std::string_view text);

bool is_valid_utf8(std::string_view text);

/// Full Unicode lower-casing, the same in every locale.
std::u16string to_lower(std::u16string_view text);

} // namespace fl::i18n
