// SPDX-License-Identifier: BSD-3-Clause
// The chains decided in binary64 beside the extended chains (the x87 unit's on x86-64, the
// software format's in full elsewhere), over drawn operands.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ios>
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
    long differences = 0;   // decided results that are not the extended chain's
    long typical_open = 0;  // chains of the run's ranges left open
    long any_decided = 0;   // interpolations of any bit patterns decided
};

// chains operand sets from the seed, every other one of the run's ranges, the others any bit
// patterns; the first few differences are reported as failures.
inline BracketComparison compare_bracket_with_extended(std::uint64_t seed, long chains) {
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    std::mt19937_64 random(seed);
    BracketComparison c;
    for (long n = 0; n < chains; ++n) {
        const bool typical = n % 2 == 0;
        const auto [scales, signal, response, w, x0, x1, y0, y1] =
            chain_operands(random, typical, 0);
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
        if (!typical && line_decided) ++c.any_decided;
    }
    return c;
}

}  // namespace fluxcal::testing
