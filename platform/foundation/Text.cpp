/*
 * Converts between UTF-8 and UTF-16, checks UTF-8, and lower-cases and orders UTF-16 text. All but
 * the ordering test for ASCII first and then need no ICU; other text goes through ICU, whose
 * lengths pass through icuLength. No state is kept between calls.
 */
#include "foundation/Text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace fl::i18n {

namespace {

constexpr UChar32 replacementCharacter = 0xFFFD;

/// Nearly every text is ASCII. The loop has no early exit, so that the compiler can vectorise it.
template <class Char>
bool isAscii(std::basic_string_view<Char> text) {
    // The type is unsigned so that a UTF-8 byte from 0x80 up cannot turn negative and pass the
    // test below.
    std::make_unsigned_t<Char> bits = 0;
    for (const Char unit : text)
        bits |= unit;
    return bits < 0x80;
}

template <class To, class From>
std::basic_string<To> copyAscii(std::basic_string_view<From> text) {
    std::basic_string<To> result(text.size(), To{});
    std::copy(text.begin(), text.end(), result.data());
    return result;
}

// ICU counts in signed 32 bits, so a larger size is refused here before the cast could change it.
std::int32_t icuLength(std::size_t size) {
    if (size > std::numeric_limits<std::int32_t>::max())
        throw std::length_error("The text is too long to convert.");
    return static_cast<std::int32_t>(size);
}

/// Runs one of ICU's substituting conversions. With room for the worst case they cannot fail.
template <class To, class From>
std::basic_string<To> convert(auto conversion, std::basic_string_view<From> text,
                              std::size_t worstCaseSize) {
    std::basic_string<To> result(worstCaseSize, To{});
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    conversion(result.data(), icuLength(result.size()), &length, text.data(),
               icuLength(text.size()), replacementCharacter, nullptr, &status);
    result.resize(length);
    result.shrink_to_fit();
    return result;
}

} // namespace

// One unit needs at most three bytes; a surrogate pair needs four for its two units, and the
// substitute for a lone surrogate takes three.
std::string to_string(std::u16string_view text) {
    return isAscii(text) ? copyAscii<char>(text)
                         : convert<char>(u_strToUTF8WithSub, text, 3 * text.size());
}

// The units never outnumber the bytes, since even a four-byte sequence gives just two.
std::u16string to_ustring(std::string_view text) {
    return isAscii(text) ? copyAscii<char16_t>(text)
                         : convert<char16_t>(u_strFromUTF8WithSub, text, text.size());
}

bool is_valid_utf8(std::string_view text) {
    if (isAscii(text))
        return true;
    UErrorCode status = U_ZERO_ERROR;
    // Without a destination ICU only measures, and reports a buffer overflow for well-formed text.
    // Hence only the invalid-character status counts as a failure.
    u_strFromUTF8(nullptr, 0, nullptr, text.data(), icuLength(text.size()), &status);
    return status != U_INVALID_CHAR_FOUND;
}

std::u16string to_lower(std::u16string_view text) {
    if (!isAscii(text)) {
        icu::UnicodeString lowered(text.data(), icuLength(text.size()));
        lowered.toLower(icu::Locale::getRoot());
        // The length is taken from the result because lower-casing can change it.
        return {lowered.getBuffer(), static_cast<std::size_t>(lowered.length())};
    }
    std::u16string lowered(text);
    for (auto& unit : lowered) {
        if (unit >= u'A' && unit <= u'Z')
            unit += u'a' - u'A';
    }
    return lowered;
}

bool code_unit_less::operator()(std::u16string_view left, std::u16string_view right) const {
    const auto common = std::min(left.size(), right.size());
    std::size_t position = 0;
    // The words serve only to find the first difference. Their own order would be wrong here,
    // since the last of the four units weighs most.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::size_t width = sizeof(std::uint64_t) / sizeof(char16_t);
        for (; position + width <= common; position += width) {
            std::uint64_t leftUnits = 0;
            std::uint64_t rightUnits = 0;
            std::memcpy(&leftUnits, left.data() + position, sizeof leftUnits);
            std::memcpy(&rightUnits, right.data() + position, sizeof rightUnits);
            // If the third units are the first to differ, the lowest set bit of the exclusive or
            // lies between 32 and 47, and dividing by 16 gives 2.
            if (leftUnits != rightUnits) {
                // The first unit in memory is the lowest in value.
                position += std::countr_zero(leftUnits ^ rightUnits) / 16;
                return left[position] < right[position];
            }
        }
    }
    // Handles the last units, up to three, after the word loop, or the whole text where that loop
    // is left out.
    for (; position < common; ++position) {
        if (left[position] != right[position])
            return left[position] < right[position];
    }
    return left.size() < right.size();
}

} // namespace fl::i18n
