// SPDX-License-Identifier: BSD-3-Clause
// The run's two chains (correction_chains.h) decided in binary64, for an extended type whose
// operations are long: the software format's take tens of integer steps each.
//
// A chain evaluated in binary64 lands near the value the extended chain gives before its
// rounding to single precision, and the distance has a bound worked out below. Rounding to
// nearest is monotonic: when the two ends of the interval from the binary64 value less the bound
// to the binary64 value plus the bound round to the same single, every value between them rounds
// to it, the extended chain's value among them, and that single is the chain's result bit for
// bit. An exact zero is decided too (below). Only a value within about 2^-49 of its size from a
// midpoint between two singles, a nonzero result that is no normal single, a NaN or an infinity
// leave the question open; the chain is then evaluated in the extended format. The first is
// rare: for operands of full length a chance near 2^-24, and more, still rare, where short
// operands put the exact value on a midpoint.
//
// The bounds. u = 2^-53 bounds the relative error of one binary64 operation rounded to nearest
// (2^-53 + 2^-64 where the x87 unit computes binary64 with excess precision: the slack below
// covers it), v = 2^-64 that of one extended operation. A product, a quotient or a difference of
// two singles, rounded, is the exact result times (1 + d) with |d| at most u or v. A single
// enters binary64 exactly, and for finite nonzero singles no value of either chain leaves
// binary64's normal range (2^-852 to 2^811 at most), so that no step underflows or overflows. A
// zero operand, or a division by an infinity, makes a step zero in both chains alike; any other
// infinite or NaN operand, or a division by zero, leaves binary64 a result that is infinite,
// zero or a NaN, of which only the zero is decided.
// - Zeros. Each product or quotient chain is the product of the same factors in both formats,
//   only grouped otherwise: for the calibration (signal - signal_min), response, curve_scale,
//   1 / sigma, curve_factor and 1 / divisor, for t5 (w - x0), (y1 - y0) and 1 / (x1 - x0), a
//   division by zero counting as an infinite factor and one by an infinity as a zero factor. The
//   differences of two singles are zero, with the same sign, in both formats alike (x - y is zero
//   exactly when x = y), and no finite nonzero step underflows or overflows (above). In either
//   grouping, the steps then give a NaN when a factor is a NaN, or when one is zero and another
//   infinite; else a zero when a factor is zero, else an infinity when one is, else a finite
//   nonzero value; and the sign of a zero is that of the factors' signs together, in every
//   grouping. So a binary64 calibration of exactly zero is the extended chain's zero, sign and
//   all, and a binary64 t5 of exactly zero is the extended t5, whence t6 = y0 + t5 is the same
//   sum in both formats: y0 itself, or a zero whose sign the sum's rule gives alike (y0 is
//   finite there: an infinite or NaN y0 makes y1 - y0 a factor that leaves t5 no zero).
// - Calibration: (signal - signal_min) * response * factor, where factor is
//   curve_scale / sigma * curve_factor / divisor made once. Six roundings in binary64 (three in
//   factor), six in the extended chain, each a factor (1 + d) of the same exact value X, so the
//   binary64 value c and the extended one e lie within 6.001 (u + v) |X| of each other:
//   |c - e| < 2^-50 |c|. With b = 2^-48 |c| (exact: a power of two), c - b rounded is below
//   c - b + u (|c| + b) <= c - 2^-49 |c| <= e when c > 0, and alike for c + b and for c < 0.
// - Interpolation: t5 = (w - x0) * slope, with slope = (y1 - y0) / (x1 - x0) made once, and
//   t6 = y0 + t5. Five roundings make t5 in binary64 and five the extended chain's t5 (w - x0,
//   y1 - y0, x1 - x0, the product and the quotient), so the two lie within 5.001 (u + v) |t5|.
//   The sum may cancel, so the bound on t6 counts t5 apart: with t6 = (y0 + t5)(1 + d) in each
//   format, the two t6 lie within 2^-50.6 |t5| + 2^-52.9 |t6| of each other, below
//   2^-50 (|t5| + |t6|). With b = 2^-48 times the rounded |t5| + |t6|, t6 - b rounded lies
//   below t6 by at least b (1 - u) - u |t6| >= 2^-50 (|t5| + |t6|), and alike for t6 + b.
// - Both ends are taken only inside the normal singles' range (2^-126 to 2^127 in magnitude),
//   where each conversion to single is one rounding to nearest; a NaN fails those comparisons.
#pragma once

#include <cmath>

#include "run/correction_chains.h"

namespace fluxcal {

// A segment of the curve for the binary64 chain: its start and its slope.
struct BracketSegment {
    BracketSegment() = default;
    BracketSegment(float start_x, float end_x, float start_y, float end_y)
        : x0(start_x),
          y0(start_y),
          slope((double{end_y} - double{start_y}) / (double{end_x} - double{start_x})) {}

    double x0 = 0.0;
    double y0 = 0.0;
    double slope = 0.0;
};

// The scales for the binary64 chain: the four after signal_min folded into one factor.
struct BracketScales {
    explicit BracketScales(const CorrectionScales& scales)
        : signal_min(scales.signal_min),
          factor(double{scales.curve_scale} / double{scales.sigma} * double{scales.curve_factor} /
                 double{scales.divisor}) {}

    double signal_min;
    double factor;
};

// True, with the single in result, when low and high lie in the normal singles' range and round
// to the same single.
inline bool rounds_alike(double low, double high, float& result) {
    constexpr double smallest = 0x1p-126, above = 0x1p127;
    const double low_size = std::abs(low), high_size = std::abs(high);
    if (!(low_size >= smallest && low_size < above && high_size >= smallest && high_size < above))
        return false;
    result = static_cast<float>(low);
    return result == static_cast<float>(high);
}

// The interpolation chain's result when binary64 decides it (see above), into response.
inline bool bracket_interpolation(float w, const BracketSegment& segment, float& response) {
    const double t5 = (double{w} - segment.x0) * segment.slope;
    const double t6 = segment.y0 + t5;
    if (t5 == 0.0) {  // t6 is then y0 or a zero, a single, as in the extended format
        response = static_cast<float>(t6);
        return true;
    }
    const double bound = 0x1p-48 * (std::abs(t5) + std::abs(t6));
    return rounds_alike(t6 - bound, t6 + bound, response);
}

// The calibration chain's result when binary64 decides it (see above), into value.
inline bool bracket_calibration(const BracketScales& scales, float signal, float response,
                                float& value) {
    const double c = (double{signal} - scales.signal_min) * double{response} * scales.factor;
    if (c == 0.0) {  // the extended chain's zero, of the same sign
        value = static_cast<float>(c);
        return true;
    }
    const double bound = 0x1p-48 * std::abs(c);
    return rounds_alike(c - bound, c + bound, value);
}

}  // namespace fluxcal
