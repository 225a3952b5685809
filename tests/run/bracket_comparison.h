// SPDX-License-Identifier: BSD-3-Clause
// The chains decided in binary64 beside the extended chains (the x87 unit's on x86-64, the
// software format's in full elsewhere), over drawn operands.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ios>
#include <limits>
#include <random>

#include "run/correction_bracket.h"
#include "run/extended_operands.h"

namespace fluxcal::testing {

#if defined(__x86_64__)
using BracketReference = X87Extended;
#else
using BracketReference = SoftExtended;
#endif

struct BracketComparison {
    long differences = 0;    // decided results that are not the extended chain's
    long typical_open = 0;   // chains of the run's ranges left open
    long any_decided = 0;    // interpolations of any bit patterns decided
    long zeros_decided = 0;  // zero results decided, of either chain
};

// A zero put into one of the operands' chains: a signal at the minimum, a zero response, a
// wavelength at the segment's start, a flat segment, a zero curve_scale or an infinite divisor,
// some of them with zeros of either sign.
inline void put_zero(std::mt19937_64& random, ChainOperands& c) {
    const float zero = (random() & 1) != 0 ? -0.0f : 0.0f;
    switch (random() % 7) {
        case 0:
            c.signal = c.scales.signal_min;
            break;
        case 1:
            c.signal = zero, c.scales.signal_min = -zero;
            break;
        case 2:
            c.response = zero;
            break;
        case 3:
            c.w = c.x0;
            break;
        case 4:
            c.y1 = c.y0;
            break;
        case 5:
            c.scales.curve_scale = zero;
            break;
        default:
            c.scales.divisor = std::copysign(std::numeric_limits<float>::infinity(), zero);
    }
    if ((random() & 3) == 0) c.y0 = zero;  // a line of zero, or a zero sum
}

// chains operand sets from the seed, every other one of the run's ranges, the others any bit
// patterns, and in every other pair of them a zero put in; the first few differences are
// reported as failures.
inline BracketComparison compare_bracket_with_extended(std::uint64_t seed, long chains) {
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    std::mt19937_64 random(seed);
    BracketComparison c;
    for (long n = 0; n < chains; ++n) {
        const bool typical = n % 2 == 0;
        ChainOperands operands = chain_operands(random, typical, 0);
        if (n % 4 >= 2) put_zero(random, operands);
        const auto [scales, signal, response, w, x0, x1, y0, y1] = operands;
        float line = 0.0f, value = 0.0f;
        const bool line_decided = bracket_interpolation(w, BracketSegment(x0, x1, y0, y1), line);
        const bool value_decided =
            bracket_calibration(BracketScales(scales), signal, response, value);
        if (line_decided) {
            const float unit = interpolation_chain<BracketReference>(w, x0, x1, y0, y1);
            if (bits(line) != bits(unit) && ++c.differences <= 5)
                ADD_FAILURE() << "line " << std::hexfloat << w << " " << x0 << " " << x1 << " "
                              << y0 << " " << y1 << ": " << line << ", extended " << unit;
        }
        if (value_decided) {
            const float unit = calibration_chain<BracketReference>(scales, signal, response);
            if (bits(value) != bits(unit) && ++c.differences <= 5)
                ADD_FAILURE() << "value " << std::hexfloat << signal << " " << response << ": "
                              << value << ", extended " << unit;
        }
        if (typical && !(line_decided && value_decided)) ++c.typical_open;
        if (line_decided && line == 0.0f) ++c.zeros_decided;
        if (value_decided && value == 0.0f) ++c.zeros_decided;
        if (!typical && line_decided) ++c.any_decided;
    }
    return c;
}

}  // namespace fluxcal::testing
