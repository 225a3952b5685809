// SPDX-License-Identifier: BSD-3-Clause
// The texts of free-format items, written into a caller's buffer without allocating.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fluxcal {

// Room for any free-format item text: "-2147483648", "-0.000001234567" or "-1.2345678E-38".
// The formatters write whole blocks of characters and may use all of this room beyond the
// length they return, so every buffer handed to them holds at least this much.
inline constexpr std::size_t free_text_room = 32;

std::size_t format_free_integer(std::int32_t value, char* out);
std::size_t format_free_real(float value, char* out);

}  // namespace fluxcal
