#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace alm {

/// A fast 64-bit hash whose values are stored in database files, so it must never change. It tells
/// accidents apart, but does not withstand an attacker.
inline std::uint64_t stableHash(std::string_view bytes, std::uint64_t seed = 0) {
    // Each step can be undone, so a change within one word always changes the result.
    const auto mix = [](std::uint64_t value) {
        value = (value ^ value >> 32) * 0x9e3779b97f4a7c15;
        value = (value ^ value >> 29) * 0xbf58476d1ce4e5b9;
        return value ^ value >> 32;
    };
    auto hash = mix(mix(seed) + bytes.size() + 1);
    std::uint64_t word = 0;
    for (; bytes.size() >= sizeof word; bytes.remove_prefix(sizeof word)) {
        std::memcpy(&word, bytes.data(), sizeof word);
        hash = mix(hash ^ word);
    }
    word = 0;
    for (const unsigned char byte : bytes)
        word = word << 8 | byte;
    return mix(hash ^ word);
}

} // namespace alm
