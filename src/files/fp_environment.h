// The floating-point environment every run computes in.
#pragma once

#include <cstdint>

namespace fluxcal {

// x87 control word: all six exceptions masked, 64-bit significand, round to nearest even.
inline constexpr std::uint16_t extended_control_word = 0x037F;

// Clears pending exception flags and sets the control word above (and, for the SSE unit,
// round to nearest with every exception masked).
void set_fp_environment();

}  // namespace fluxcal
