// SPDX-License-Identifier: BSD-3-Clause
// Characters held in an integer, the first in its lowest byte, and moved to and from memory in
// one access whatever the processor's byte order. The reader scans text eight characters at a
// time and the writers build their digits in words this way; on a little-endian processor a load
// or store is the plain one, on a big-endian one it reverses the bytes on the way.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace fluxcal {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "characters in words need a processor of one byte order");

// The eight characters from at on, at[0] in the low byte.
inline std::uint64_t load_eight_characters(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The two characters from at on, at[0] in the low byte.
inline std::uint16_t load_two_characters(const char* at) {
    std::uint16_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap16(word);
    return word;
}

// at[0..7] receive the word's bytes, the low one first.
inline void store_eight_characters(char* at, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(at, &word, sizeof word);
}

}  // namespace fluxcal
