// SPDX-License-Identifier: BSD-3-Clause
// The chains decided in binary64: every decided result is the extended chain's (the x87 unit's
// on x86-64, the software format's in full elsewhere), on the run's ranges and on any singles;
// and next to single-precision midpoints, where a binary64 value alone rounds to the wrong side,
// the bracket leaves the chain to the extended format. Expected values there come from exact
// rational arithmetic (tools/extended_chains.py) or from the tie rule worked out by hand.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files/fp_environment.h"
#include "run/bracket_comparison.h"
#include "run/correction.h"
#include "run/correction_bracket.h"
#include "run/correction_reference.h"
#include "run/extended_operands.h"

namespace fluxcal::testing {
namespace {

using Reference = BracketReference;

std::uint32_t bits(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

// Whether the bracket decides the chain, and its result if so.
struct Decided {
    bool decided;
    float value;
};

Decided interpolation_by_bracket(float w, float x0, float x1, float y0, float y1) {
    Decided d{};
    d.decided = bracket_interpolation(w, BracketSegment(x0, x1, y0, y1), d.value);
    return d;
}

Decided calibration_by_bracket(const CorrectionScales& scales, float signal, float response) {
    Decided d{};
    d.decided = bracket_calibration(BracketScales(scales), signal, response, d.value);
    return d;
}

// The binary64 values the bracket starts from, rounded with no bound: what the bracket would
// give if it decided every chain. Only to show that the rows below are hard ones.
float interpolation_unbounded(float w, float x0, float x1, float y0, float y1) {
    const BracketSegment s(x0, x1, y0, y1);
    return static_cast<float>(s.y0 + (double{w} - s.x0) * s.slope);
}

float calibration_unbounded(const CorrectionScales& scales, float signal, float response) {
    const BracketScales s(scales);
    return static_cast<float>((double{signal} - s.signal_min) * double{response} * s.factor);
}

// Chains of the run's ranges and of any bit patterns: each decided result is the reference's,
// and nearly every chain of the run's ranges is decided.
TEST(CorrectionBracket, DecidedResultsAreTheExtendedChains) {
    set_fp_environment();
    constexpr long chains = 400'000;
    const BracketComparison c = compare_bracket_with_extended(41, chains);
    EXPECT_EQ(c.differences, 0);
    EXPECT_LT(c.typical_open, chains / 1000);
    EXPECT_GT(c.any_decided, chains / 100);   // the bit patterns are compared too
    EXPECT_GT(c.zeros_decided, chains / 10);  // and the zeros put in
}

// Operands that no binary64 chain decides, whatever it computes: NaNs of every sign and
// payload, infinities, divisions by zero, a zero by cancellation and nonzero results outside the
// normal singles. Each is left open, and PointCorrection still gives the extended chain's result.
TEST(CorrectionBracket, NoNaNInfinityOrSubnormalIsDecided) {
    set_fp_environment();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::bit_cast<float>(0x7FC12345u),
                minus_nan = std::bit_cast<float>(0xFFA00001u);
    const CorrectionScales ones{.signal_min = 0.0f,
                                .curve_scale = 1.0f,
                                .sigma = 1.0f,
                                .curve_factor = 1.0f,
                                .divisor = 1.0f};
    struct Calibration {
        CorrectionScales scales;
        float signal, response;
    };
    const auto with = [&](float signal_min, float curve_scale, float sigma, float divisor) {
        return CorrectionScales{.signal_min = signal_min,
                                .curve_scale = curve_scale,
                                .sigma = sigma,
                                .curve_factor = 1.0f,
                                .divisor = divisor};
    };
    const Calibration calibrations[] = {
        {ones, nan, 1.0f},
        {ones, minus_nan, 2.0f},
        {ones, 3.0f, nan},
        {with(minus_nan, 1.0f, 1.0f, 1.0f), 3.0f, 1.0f},
        {with(0.0f, nan, 1.0f, 1.0f), 3.0f, 1.0f},
        {ones, inf, 1.0f},
        {ones, 3.0f, -inf},
        {with(0.0f, 1.0f, 0.0f, 1.0f), 3.0f, 1.0f},  // a division by zero
        {with(0.0f, 1.0f, 1.0f, 0.0f), 0.0f, 1.0f},  // 0 / 0
        {with(3.0f, 1.0f, 1.0f, 0.0f), 3.0f, 1.0f},  // a zero by zero
        {with(3.0f, inf, 1.0f, 1.0f), 3.0f, 1.0f},   // a zero by an infinity
        {with(0.0f, inf, inf, 1.0f), 3.0f, 1.0f},    // an infinity by an infinity
        {with(inf, 1.0f, 1.0f, 1.0f), inf, 1.0f},    // the same, subtracted
        {ones, 1e-30f, 1e-10f},                      // a subnormal single
        {ones, 0x1p-126f, 0.75f},                    // the same
        {ones, 3e38f, 3.0f},                         // beyond the largest single
    };
    for (const Calibration& c : calibrations) {
        const Decided d = calibration_by_bracket(c.scales, c.signal, c.response);
        EXPECT_FALSE(d.decided) << c.signal << " " << c.response << " gives " << d.value;
        const PointCorrection correction(ResponseCurve{}, c.scales);
        EXPECT_EQ(bits(correction.calibrate_point(c.signal, c.response)),
                  bits(calibration_chain<Reference>(c.scales, c.signal, c.response)))
            << c.signal << " " << c.response;
    }
    struct Line {
        float w, x0, x1, y0, y1;
    };
    const Line lines[] = {
        {nan, 400.0f, 405.0f, 1.0f, 2.0f},
        {401.0f, 400.0f, 405.0f, minus_nan, 2.0f},
        {401.0f, 400.0f, 405.0f, 1.0f, nan},
        {inf, 400.0f, 405.0f, 1.0f, 2.0f},
        {401.0f, 400.0f, 405.0f, 1.0f, inf},
        {401.0f, 400.0f, 400.0f, 1.0f, 2.0f},      // a run of zero
        {400.0f, 400.0f, 400.0f, 1.0f, 2.0f},      // 0 / 0
        {402.5f, 400.0f, 405.0f, -1.0f, 1.0f},     // an exact zero by cancellation
        {400.0f, 400.0f, 405.0f, 1.0f, inf},       // a zero by an infinity
        {400.0f, 400.0f, 400.0f, 0.0f, 0.0f},      // a zero by zero
        {401.0f, 400.0f, 405.0f, 1e-39f, 2e-39f},  // a subnormal single
        {420.0f, 400.0f, 405.0f, 3e38f, 3.4e38f},  // beyond the largest single
    };
    for (const Line& l : lines) {
        const Decided d = interpolation_by_bracket(l.w, l.x0, l.x1, l.y0, l.y1);
        EXPECT_FALSE(d.decided) << l.w << " " << l.y0 << " " << l.y1 << " gives " << d.value;
    }
}

// Chains whose result is a zero: a signal at the minimum (the run's own case, many points of a
// spectrum at its smallest signal), a zero response, curve_scale or curve_factor, a division
// by an infinity; a line of zero, a flat segment, a wavelength on the segment's start; each with
// operands of either sign. Binary64 decides each, with the extended chain's sign.
TEST(CorrectionBracket, ExactZerosAreDecidedAsTheExtendedChain) {
    set_fp_environment();
    const float inf = std::numeric_limits<float>::infinity();
    const auto with = [](float signal_min, float curve_scale, float sigma, float curve_factor,
                         float divisor) {
        return CorrectionScales{.signal_min = signal_min,
                                .curve_scale = curve_scale,
                                .sigma = sigma,
                                .curve_factor = curve_factor,
                                .divisor = divisor};
    };
    struct Calibration {
        CorrectionScales scales;
        float signal, response;
        float expected;
    };
    const Calibration calibrations[] = {
        {with(14012.5f, 2.5f, 1.5f, 1.2f, 1000.0f), 14012.5f, 0.38f, 0.0f},
        {with(14012.5f, 2.5f, 1.5f, 1.2f, 1000.0f), 14012.5f, -0.38f, -0.0f},
        {with(3.0f, -2.5f, 1.5f, 1.2f, 1000.0f), 3.0f, 0.38f, -0.0f},
        {with(3.0f, 2.5f, -1.5f, -1.2f, -1000.0f), 3.0f, 0.38f, -0.0f},
        {with(3.0f, -2.5f, -1.5f, 1.2f, 1000.0f), 3.0f, 0.38f, 0.0f},
        {with(0.0f, 2.5f, 1.5f, 1.2f, 1000.0f), -0.0f, 0.38f, -0.0f},  // -0 - 0 is -0
        {with(-0.0f, 2.5f, 1.5f, 1.2f, 1000.0f), 0.0f, 0.38f, 0.0f},
        {with(-0.0f, 2.5f, 1.5f, 1.2f, 1000.0f), -0.0f, 0.38f, 0.0f},  // -0 - -0 is +0
        {with(0x1p-149f, 2.5f, 1.5f, 1.2f, 1000.0f), 0x1p-149f, 3e38f, 0.0f},
        {with(3e38f, 3e38f, 1e-38f, 3e38f, 1e-38f), 3e38f, 3e38f, 0.0f},
        {with(100.0f, 2.5f, 1.5f, 1.2f, 1000.0f), 7.0f, 0.0f, -0.0f},
        {with(100.0f, 2.5f, 1.5f, 1.2f, 1000.0f), 700.0f, -0.0f, -0.0f},
        {with(100.0f, 0.0f, 1.5f, 1.2f, 1000.0f), 700.0f, 0.38f, 0.0f},
        {with(100.0f, 2.5f, 1.5f, -0.0f, 1000.0f), 700.0f, 0.38f, -0.0f},
        {with(100.0f, 2.5f, inf, 1.2f, 1000.0f), 700.0f, 0.38f, 0.0f},
        {with(100.0f, 2.5f, 1.5f, 1.2f, -inf), 700.0f, 0.38f, -0.0f},
        {with(100.0f, 2.5f, -inf, 1.2f, -inf), 7.0f, 0.38f, -0.0f},
    };
    for (const Calibration& c : calibrations) {
        const Decided d = calibration_by_bracket(c.scales, c.signal, c.response);
        const float unit = calibration_chain<Reference>(c.scales, c.signal, c.response);
        EXPECT_TRUE(d.decided) << c.signal << " " << c.response;
        EXPECT_EQ(bits(d.value), bits(c.expected)) << c.signal << " " << c.response;
        EXPECT_EQ(bits(unit), bits(c.expected)) << c.signal << " " << c.response;
    }
    struct Line {
        float w, x0, x1, y0, y1;
        float expected;
    };
    const Line lines[] = {
        {401.0f, 400.0f, 405.0f, 0.0f, 0.0f, 0.0f},            // a line of zero
        {401.0f, 400.0f, 405.0f, -0.0f, -0.0f, 0.0f},          // -0 + +0 is +0
        {401.0f, 400.0f, 405.0f, -0.0f, 0.0f, 0.0f},           // a rise of +0
        {399.0f, 400.0f, 405.0f, -0.0f, -0.0f, -0.0f},         // (-1) * +0 gives -0, and -0 + -0
        {401.0f, 400.0f, 395.0f, -0.0f, -0.0f, -0.0f},         // a run of -5
        {400.0f, 400.0f, 405.0f, -0.0f, 2.0f, 0.0f},           // on the start: t1 of +0
        {400.0f, 400.0f, 405.0f, 0x1p-140f, 2.0f, 0x1p-140f},  // the start's subnormal
        {-0.0f, 0.0f, 405.0f, -0.0f, 2.0f, -0.0f},             // t1 of -0 - +0, by 2 / 405
        {402.5f, 400.0f, 405.0f, 1e-40f, 1e-40f, 1e-40f},      // a flat segment
        {3e38f, 400.0f, 405.0f, -0.38f, -0.38f, -0.38f},
    };
    for (const Line& l : lines) {
        const Decided d = interpolation_by_bracket(l.w, l.x0, l.x1, l.y0, l.y1);
        const float unit = interpolation_chain<Reference>(l.w, l.x0, l.x1, l.y0, l.y1);
        EXPECT_TRUE(d.decided) << l.w << " " << l.y0 << " " << l.y1;
        EXPECT_EQ(bits(d.value), bits(l.expected)) << l.w << " " << l.y0 << " " << l.y1;
        EXPECT_EQ(bits(unit), bits(l.expected)) << l.w << " " << l.y0 << " " << l.y1;
    }
}

// A single-precision midpoint as the exact value of a chain: s - signal_min is sigma times the
// midpoint, and the other scales are 1, so that the extended chain's one inexact step, the
// division by sigma, lands on the midpoint exactly; 1 / sigma in binary64 does not. Also the
// line -(w - 400) / run, with w - 400 = -run times the midpoint, where 1 / run is inexact in
// binary64. Each with the neighbour of even significand as its result, worked out here.
struct Tie {
    float midpoint_low, midpoint_high;  // the two singles the midpoint lies between
    float even() const { return (bits(midpoint_low) & 1) == 0 ? midpoint_low : midpoint_high; }
};

// The midpoint above a random single of the binade [2^exponent, 2^(exponent + 1)).
Tie random_tie(std::mt19937_64& random, int exponent) {
    const float low =
        std::ldexp(1.0f + static_cast<float>(random() % (1u << 23)) * 0x1p-23f, exponent);
    return {low, std::nextafter(low, 2 * low)};
}

double midpoint(const Tie& t) {
    return (double{t.midpoint_low} + double{t.midpoint_high}) / 2;  // exact: 25 bits
}

// Whether x, a binary64 value, is a single.
bool is_single(double x) {
    return double{static_cast<float>(x)} == x;
}

TEST(CorrectionBracket, ChainsOnASinglesMidpointAreLeftOpen) {
    set_fp_environment();
    std::mt19937_64 random(42);
    int rows = 0, unbounded_wrong[2] = {};
    while (rows < 2000) {
        Tie tie = random_tie(random, static_cast<int>(random() % 40) - 20);
        const bool calibration = rows % 2 == 0;
        float got, unbounded;
        Decided d{};
        if (calibration) {
            // sigma odd in [1, 2): its reciprocal is no binary64 value.
            const float sigma =
                1.0f + static_cast<float>(2 * (random() % (1u << 22)) + 1) * 0x1p-23f;
            const double product = midpoint(tie) * sigma;  // exact: 49 bits
            const float signal = static_cast<float>(product);
            const double rest = product - signal;
            if (!is_single(rest)) continue;
            const CorrectionScales scales{.signal_min = static_cast<float>(-rest),
                                          .curve_scale = 1.0f,
                                          .sigma = sigma,
                                          .curve_factor = 1.0f,
                                          .divisor = 1.0f};
            got = PointCorrection(ResponseCurve{}, scales).calibrate_point(signal, 1.0f);
            unbounded = calibration_unbounded(scales, signal, 1.0f);
            d = calibration_by_bracket(scales, signal, 1.0f);
        } else {
            // y0 = -k and y1 = y0 - 1, w = 400 - run * (midpoint + k): near 0 and so below 395
            // (the first segment's extension). The line's value is then k + midpoint - k,
            // for k = 0 or a k that cancels all but a few bits of k + midpoint. The run, from
            // 400 to a single, is an odd multiple of 2^-15.
            const float run = 2.0f + static_cast<float>(2 * (random() % (1u << 15)) + 1) * 0x1p-15f;
            const float k =
                rows % 4 == 1
                    ? 0.0f
                    : std::floor(400.0f / run *
                                 (1.0f - std::ldexp(1.0f, -static_cast<int>(random() % 8) - 1)));
            const auto near = static_cast<float>(400.0 / run - k);
            tie = {near, std::nextafter(near, 2 * near)};
            const double w = 400.0 - run * (midpoint(tie) + k);  // exact: 47 bits at most
            if (!is_single(w)) continue;
            const auto wf = static_cast<float>(w);
            ResponseCurve curve;
            curve.curve_wavelength[1] = 400.0f;
            curve.curve_wavelength[2] = 400.0f + run;
            curve.curve_response[1] = -k;
            curve.curve_response[2] = -k - 1.0f;
            got = PointCorrection(curve, CorrectionScales{}).interpolate_response(wf);
            unbounded = interpolation_unbounded(wf, 400.0f, 400.0f + run, -k, -k - 1.0f);
            d = interpolation_by_bracket(wf, 400.0f, 400.0f + run, -k, -k - 1.0f);
        }
        ASSERT_EQ(bits(got), bits(tie.even())) << rows << ": " << std::hexfloat << midpoint(tie);
        EXPECT_FALSE(d.decided) << rows;
        unbounded_wrong[calibration ? 1 : 0] += bits(unbounded) != bits(tie.even()) ? 1 : 0;
        ++rows;
    }
    // The binary64 values alone go wrong on some of each chain.
    EXPECT_GT(unbounded_wrong[0], rows / 100);
    EXPECT_GT(unbounded_wrong[1], rows / 100);
}

float from_hex(const std::string& hex) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
}

// The chains of the exact-rational table, many of them built within 2^-60 of a midpoint: the
// run's prepared correction gives each row's exact rounding, and where the bracket decides,
// that rounding too.
TEST(CorrectionBracket, RowsNextToMidpointsAsExactRounding) {
    set_fp_environment();
    std::ifstream in(FLUXCAL_TEST_DATA "/extended-chains/extended_chains.txt");
    ASSERT_TRUE(in) << "missing chain data";
    int rows = 0, unbounded_wrong = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::vector<float> v;
        for (std::string hex; words >> hex;)
            v.push_back(from_hex(hex));
        ASSERT_GE(v.size(), 7u) << line;
        const float expected = v[v.size() - 2];
        float got, unbounded;
        Decided d{};
        if (kind == "calibrate") {
            const CorrectionScales scales{.signal_min = v[1],
                                          .curve_scale = v[3],
                                          .sigma = v[4],
                                          .curve_factor = v[5],
                                          .divisor = v[6]};
            got = PointCorrection(ResponseCurve{}, scales).calibrate_point(v[0], v[2]);
            unbounded = calibration_unbounded(scales, v[0], v[2]);
            d = calibration_by_bracket(scales, v[0], v[2]);
        } else {
            got = PointCorrection(curve_around(v[0], v[1], v[2], v[3], v[4]), CorrectionScales{})
                      .interpolate_response(v[0]);
            unbounded = interpolation_unbounded(v[0], v[1], v[2], v[3], v[4]);
            d = interpolation_by_bracket(v[0], v[1], v[2], v[3], v[4]);
        }
        EXPECT_EQ(bits(got), bits(expected)) << line;
        if (d.decided) {
            EXPECT_EQ(bits(d.value), bits(expected)) << "decided: " << line;
        }
        unbounded_wrong += bits(unbounded) != bits(expected) ? 1 : 0;
        ++rows;
    }
    EXPECT_GT(rows, 600);
    EXPECT_GE(unbounded_wrong, 8);
}

}  // namespace
}  // namespace fluxcal::testing
