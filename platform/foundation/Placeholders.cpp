/*
 * Fills numbered placeholders in one pass from left to right, dropping from the format whatever
 * has been copied out.
 */
#include "foundation/Placeholders.h"

#include <charconv>

namespace fl::i18n {

std::string replace_placeholders(std::string_view format, std::span<const std::string> arguments) {
    std::string text;
    for (auto brace = format.find('{'); brace != format.npos; brace = format.find('{')) {
        text += format.substr(0, brace);
        format.remove_prefix(brace + 1);

        std::size_t index = 0;
        const auto [end, error] = std::from_chars(format.begin(), format.end(), index);
        if (error == std::errc{} && end != format.end() && *end == '}' &&
            index < arguments.size()) {
            text += arguments[index];
            format = {end + 1, format.end()};
        } else {
            // Only the brace is consumed, so the search resumes right behind it: "{{0}" gives "{"
            // and then the first argument.
            text += '{';
        }
    }
    text += format;
    return text;
}

} // namespace fl::i18n
