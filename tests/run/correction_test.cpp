// SPDX-License-Identifier: BSD-3-Clause
// The arithmetic of the run: truncation, the grid index, interpolation, the calibrated value,
// the scan and the extrema. Expected values are worked out by hand or, for the operand chains,
// by exact rational arithmetic (tools/extended_chains.py).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "run/correction.h"
#include "run/correction_reference.h"

namespace fluxcal {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Values that are no single-precision value, formed by one extended operation.
Extended sum(float a, float b) {
    return Extended{a} + Extended{b};
}

TEST(RunTruncate, TowardZeroAndOutOfRangeToTheMostNegative) {
    const std::pair<Extended, std::int32_t> cases[] = {
        {Extended{0.0f}, 0},
        {Extended{-0.0f}, 0},
        {Extended{7.9f}, 7},
        {Extended{-7.9f}, -7},
        {sum(2147483520.0f, 127.0f), 2147483647},
        {sum(2147483648.0f, -0.1f), 2147483647},
        {Extended{2147483648.0f}, INT32_MIN},
        {Extended{-2147483648.0f}, INT32_MIN},
        {sum(-2147483648.0f, -0.9f), INT32_MIN},
        {sum(-2147483648.0f, -1.0f), INT32_MIN},
        {sum(-2147483520.0f, -127.0f), -2147483647},
        {Extended{infinity}, INT32_MIN},
        {Extended{-infinity}, INT32_MIN},
        {Extended{nan}, INT32_MIN},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(truncate_to_int32(value), expected) << round_to_single(value);
    }
}

TEST(RunGridIndex, FiveApartFromWindowLowAndKeptOnTheCurve) {
    const std::pair<float, int> cases[] = {
        {400.0f, 1}, {404.99f, 1},   {405.0f, 2},    {402.5f, 1},  {729.9f, 66},
        {396.0f, 1}, {395.0f, 1},    {-1.0e9f, 1},   {730.0f, 66}, {1.0e9f, 66},
        {nan, 1},    {infinity, 66}, {-infinity, 1},
    };
    for (const auto& [wavelength, expected] : cases) {
        EXPECT_EQ(grid_index(wavelength), expected) << wavelength;
    }
}

// The index the extended quotient gives, worked out here from its definition.
int grid_index_in_extended(float wavelength) {
    const Extended q = (Extended{wavelength} - Extended{400.0f}) / Extended{5.0f};
    if (q >= Extended{65.0f}) return 66;
    if (!(q > Extended{-1.0f})) return 1;
    return truncate_to_int32(q) + 1;
}

// The grid index of the usual wavelengths is taken with integers: every single from 250 up to
// 1030, the ends of that shortcut and the grid points among them, gives the extended quotient's
// index.
TEST(RunGridIndex, EveryWavelengthFrom250To1030AsTheExtendedQuotient) {
    long differences = 0;
    for (float w = 250.0f; w < 1030.0f; w = std::nextafter(w, 2000.0f)) {
        if (grid_index(w) != grid_index_in_extended(w) && ++differences <= 5)
            ADD_FAILURE() << w << ": " << grid_index(w) << ", extended "
                          << grid_index_in_extended(w);
    }
    EXPECT_EQ(differences, 0);
}

// The curve made ready once gives the same interpolation and calibration as the functions that
// take the curve and the scales, point by point.
TEST(RunPointCorrection, AsTheChainsFromTheCurve) {
    ResponseCurve curve;
    for (int i = 1; i <= curve_points; ++i) {
        curve.curve_wavelength[i] = 400.0f + 5.0f * static_cast<float>(i - 1);
        curve.curve_response[i] = 0.3f + 0.01f * static_cast<float>((i * 37) % 67);
    }
    const CorrectionScales scales{.signal_min = 14012.5f,
                                  .curve_scale = 2.5f,
                                  .sigma = 1.5f,
                                  .curve_factor = 1.2f,
                                  .divisor = 1000.0f};
    const PointCorrection correction(curve, scales);
    for (int j = 0; j < 20000; ++j) {
        const float w = 380.0f + 0.0191f * static_cast<float>(j);
        const float signal = 14012.5f + 0.37f * static_cast<float>(j % 9000) - 300.0f;
        const float response = interpolate_response(curve, w);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(correction.interpolate_response(w)),
                  std::bit_cast<std::uint32_t>(response))
            << w;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(correction.calibrate_point(signal, response)),
                  std::bit_cast<std::uint32_t>(calibrate_point(scales, signal, response)))
            << signal;
    }
}

ResponseCurve stepped_curve() {
    ResponseCurve curve;
    for (int i = 1; i <= curve_points; ++i) {
        curve.curve_wavelength[i] = 400.0f + 5.0f * static_cast<float>(i - 1);
        curve.curve_response[i] = static_cast<float>(i);
    }
    return curve;
}

TEST(RunInterpolate, ExactCases) {
    const ResponseCurve curve = stepped_curve();
    EXPECT_EQ(interpolate_response(curve, 405.0f), 2.0f);   // a grid point: t1 is 0
    EXPECT_EQ(interpolate_response(curve, 402.5f), 1.5f);   // halfway between 1 and 2
    EXPECT_EQ(interpolate_response(curve, 729.0f), 66.8f);  // uses grid points 66 and 67
    EXPECT_EQ(interpolate_response(curve, 397.5f), 0.5f);   // the first segment extended
    EXPECT_EQ(interpolate_response(curve, 740.0f), 69.0f);  // the last segment extended
    EXPECT_TRUE(std::isnan(interpolate_response(curve, nan)));
}

TEST(RunCalibrate, StrictlyLeftToRight) {
    const CorrectionScales ones{.signal_min = 20.0f,
                                .curve_scale = 1.0f,
                                .sigma = 1.0f,
                                .curve_factor = 1.0f,
                                .divisor = 1.0f};
    EXPECT_EQ(calibrate_point(ones, 30.0f, 1.125f), 11.25f);
    EXPECT_EQ(calibrate_point(ones, 5.0f, 2.0f), -30.0f);  // below signal_min: negative
    const CorrectionScales scaled{.signal_min = 20.0f,
                                  .curve_scale = 2.0f,
                                  .sigma = 2.0f,
                                  .curve_factor = 1.0f,
                                  .divisor = 4.0f};
    EXPECT_EQ(calibrate_point(scaled, 30.0f, 1.125f), 2.8125f);
    // Division by zero flows on as an infinity or a NaN.
    EXPECT_EQ(calibrate_point({0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 1.0f), infinity);
    EXPECT_TRUE(std::isnan(calibrate_point({0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, 0.0f, 1.0f)));
    // A result beyond the single-precision range becomes an infinity.
    EXPECT_EQ(calibrate_point({0.0f, 3.0e38f, 1.0f, 1.0f, 1.0f}, 3.0e38f, 1.0f), infinity);
}

float from_bits(const std::string& hex) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
}

// The same chains computed in double precision, as a program that does not keep extended
// intermediates would.
float calibrate_in_double(const std::vector<float>& v) {
    double u = (static_cast<double>(v[0]) - v[1]) * v[2];
    u = u * v[3] / v[4] * v[5] / v[6];
    return static_cast<float>(u);
}

float interpolate_in_double(const std::vector<float>& v) {
    const double t5 = (static_cast<double>(v[0]) - v[1]) * (static_cast<double>(v[4]) - v[3]) /
                      (static_cast<double>(v[2]) - v[1]);
    return static_cast<float>(v[3] + t5);
}

// The same chains in the extended format with two operations in the other order: the rows built
// next to single-precision midpoints tell the orders apart, which random rows never do.
float calibrate_swapped(const std::vector<float>& v) {
    const Extended u3 = (Extended{v[0]} - Extended{v[1]}) * Extended{v[2]} * Extended{v[3]};
    return round_to_single(u3 * Extended{v[5]} / Extended{v[4]} / Extended{v[6]});
}

float interpolate_reassociated(const std::vector<float>& v) {
    const Extended t1 = Extended{v[0]} - Extended{v[1]};
    const Extended t2 = Extended{v[4]} - Extended{v[3]};
    const Extended t4 = Extended{v[2]} - Extended{v[1]};
    return round_to_single(Extended{v[3]} + t1 * (t2 / t4));
}

TEST(RunChains, ExtendedArithmeticMatchesExactRounding) {
    std::ifstream in(FLUXCAL_TEST_DATA "/extended-chains/extended_chains.txt");
    ASSERT_TRUE(in) << "missing chain data";
    int rows = 0;
    int double_differs = 0;
    int order_differs = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::vector<std::string> hex{std::istream_iterator<std::string>(words), {}};
        ASSERT_GE(hex.size(), 3u);
        const float expected = from_bits(hex[hex.size() - 2]);
        const float expected_double = from_bits(hex.back());
        std::vector<float> v;
        for (std::size_t i = 0; i + 2 < hex.size(); ++i)
            v.push_back(from_bits(hex[i]));
        float ours;
        float in_double;
        if (kind == "calibrate") {
            ours = calibrate_point({v[1], v[3], v[4], v[5], v[6]}, v[0], v[2]);
            in_double = calibrate_in_double(v);
            if (calibrate_swapped(v) != expected) ++order_differs;
        } else {
            ours = interpolate_response(curve_around(v[0], v[1], v[2], v[3], v[4]), v[0]);
            in_double = interpolate_in_double(v);
            if (interpolate_reassociated(v) != expected) ++order_differs;
        }
        EXPECT_EQ(std::bit_cast<std::uint32_t>(ours), std::bit_cast<std::uint32_t>(expected))
            << line;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(in_double),
                  std::bit_cast<std::uint32_t>(expected_double))
            << line;
        if (in_double != expected) ++double_differs;
        ++rows;
    }
    EXPECT_GT(rows, 600);
    // The double chain goes wrong on some rows where the extended chain does not.
    EXPECT_GE(double_differs, 8);
    EXPECT_GE(order_differs, 10);
}

TEST(RunScan, EligibleSignalsAndTheWindow) {
    struct Point {
        float wavelength, signal;
    };
    const Point points[] = {{390, 1},     {401, 99999}, {402, 30}, {403, -5}, {404, 20},
                            {500, 65536}, {400, 50},    {730, 40}, {731, 10}};
    ScanResults scan{.window_end = 9};
    std::int32_t j = 0;
    for (const Point& p : points)
        scan_point(scan, ++j, p.wavelength, p.signal, 9);
    EXPECT_EQ(scan.signal_min, 10.0f);     // points 1 and 2 and the negative signal are ignored
    EXPECT_EQ(scan.signal_max, 65536.0f);  // 65536 never lowers the minimum but raises the maximum
    EXPECT_EQ(scan.window_start, 2);       // point 1 at 390 leaves the start unset
    EXPECT_EQ(scan.window_end, 7);         // one before the first point at 730 or more
}

TEST(RunScan, FirstPointAboveWindowLowStillCountsAsUnset) {
    ScanResults scan{.window_end = 3};
    scan_point(scan, 1, 401, 0, 3);
    scan_point(scan, 2, 402, 0, 3);
    scan_point(scan, 3, 403, 0, 3);
    EXPECT_EQ(scan.window_start, 2);
    EXPECT_EQ(scan.window_end, 3);
}

TEST(RunScan, NaNAndNegativeZero) {
    ScanResults scan{.window_end = 4};
    scan_point(scan, 3, nan, nan, 4);
    EXPECT_EQ(scan.signal_min, 65536.0f);
    EXPECT_EQ(scan.window_start, 1);
    scan_point(scan, 4, 500, -0.0f, 4);
    EXPECT_EQ(scan.signal_min, 0.0f);
    EXPECT_EQ(scan.signal_max, 0.0f);
}

TEST(RunExtrema, MultiplesOfTen) {
    const std::pair<float, std::int32_t> low[] = {
        {65536.0f, 65530}, {7.9f, 0}, {65535.5f, 65530}, {20.0f, 20}, {0.0f, 0}};
    for (const auto& [signal_min, expected] : low)
        EXPECT_EQ(extrema_low(signal_min), expected);
    const std::pair<float, std::int32_t> high[] = {
        {0.0f, 10},
        {123.4f, 130},
        {120.0f, 130},
        {2147483520.0f, 2147483530},  // the largest float below 2^31: its sum still fits
        {2147483648.0f, -2147483640},
        {infinity, -2147483640},
    };
    for (const auto& [signal_max, expected] : high) {
        EXPECT_EQ(extrema_high(signal_max), expected) << signal_max;
    }
}

}  // namespace
}  // namespace fluxcal
