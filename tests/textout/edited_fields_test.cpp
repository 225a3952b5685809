// SPDX-License-Identifier: BSD-3-Clause
// The fields of edited output: the worked e12.4 and f7.4 table, the fitting rules of every
// code at other widths, and the NaN and infinity texts.
#include "textout/edited_fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "textout/value_checks.h"

namespace fluxcal::testing {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

struct WorkedField {
    float value;
    const char* e12_4;
    const char* f7_4;
};

TEST(EditedRealTable, WorkedFields) {
    const WorkedField cases[] = {
        {0.0f, "  0.0000E+00", " 0.0000"},
        {-0.0f, " -0.0000E+00", "-0.0000"},
        {1.0f, "  0.1000E+01", " 1.0000"},
        {1.5f, "  0.1500E+01", " 1.5000"},
        {12.34567f, "  0.1235E+02", "12.3457"},
        {123.45f, "  0.1234E+03", "*******"},
        {-123456.7f, " -0.1235E+06", "*******"},
        {0.5f, "  0.5000E+00", " 0.5000"},
        {-0.00001f, " -0.1000E-04", "-0.0000"},
        {9.99996f, "  0.1000E+02", "10.0000"},
        {1.0625f, "  0.1062E+01", " 1.0625"},
        {1.1875f, "  0.1188E+01", " 1.1875"},
        {1.03125f, "  0.1031E+01", " 1.0312"},
        {1.09375f, "  0.1094E+01", " 1.0938"},
        {std::numeric_limits<float>::max(), "  0.3403E+39", "*******"},
        {std::numeric_limits<float>::denorm_min(), "  0.1401E-44", " 0.0000"},
        {nan, "         NaN", "    NaN"},
        {inf, "        +Inf", "   +Inf"},
        {-inf, "        -Inf", "   -Inf"},
        {-10.5f, " -0.1050E+02", "*******"},
        {-9.99994f, " -0.1000E+02", "-9.9999"},  // -9.99993991...
        {99.99994f, "  0.1000E+03", "99.9999"},  // 99.99993896...
        {99.99996f, "  0.1000E+03", "*******"},  // 99.99996185... rounds to 100.0000
        {-9.99996f, " -0.1000E+02", "*******"},  // -9.99995994... rounds to -10.0000
    };
    for (const WorkedField& c : cases) {
        EXPECT_EQ(render_exponent_field(c.value, 12, 4), c.e12_4) << c.e12_4;
        EXPECT_EQ(render_fixed_field(c.value, 7, 4), c.f7_4) << c.f7_4;
    }
}

struct RealField {
    float value;
    std::int64_t w;
    std::int64_t d;
    std::string field;
};

TEST(EditedExponentField, FittingAndDigits) {
    const RealField cases[] = {
        {-1.0f, 11, 4, "-0.1000E+01"},
        {-1.0f, 10, 4, "-.1000E+01"},  // one too many: the zero before the point goes
        {1.0f, 9, 4, ".1000E+01"},
        {-1.0f, 9, 4, "*********"},
        {1.0f, 0, 4, "0.1000E+01"},
        {1.0f, 12, 0, "************"},
        {0.0f, 10, 3, " 0.000E+00"},
        {0.1f, 16, 8, "  0.10000000E+00"},
        {0.1f, 30, 20, "    0.10000000149011611938E+00"},
        {1.0e-40f, 10, 2, "  0.10E-39"},
        {5.0e-45f, 9, 1, "  0.6E-44"},  // 4 * 2^-149 = 5.6051938...E-45
        {nan, 3, 4, "NaN"},
        {nan, 2, 4, "**"},  // no zero to leave out of the text: asterisks
        {inf, 4, 4, "+Inf"},
        {inf, 3, 4, "***"},
        {-inf, 3, 4, "***"},
        {nan, 0, 4, "NaN"},
        {-inf, 6, 0, "  -Inf"},
        {nan, 1, 1, "*"},
        {1.0f, 12, 2000000000, "************"},  // the length alone decides: no digits are made
    };
    for (const RealField& c : cases) {
        EXPECT_EQ(render_exponent_field(c.value, c.w, c.d), c.field) << c.field;
    }
}

// Beyond the digits a binary32 value has, only zeros follow: 2^-149 has 105 significant digits.
TEST(EditedExponentField, DigitsBeyondTheExactExpansion) {
    const std::string exact =
        "140129846432481707092372958328991613128026194187651577175706828388979108268586060148663"
        "818836212158203125";
    const std::string expected = std::string(9, ' ') + "0." + exact + std::string(20, '0') + "E-44";
    EXPECT_EQ(render_exponent_field(std::numeric_limits<float>::denorm_min(), 140, 125), expected);
}

TEST(EditedFixedField, FittingAndRounding) {
    const RealField cases[] = {
        {0.5f, 0, 4, ".5000"},
        {0.5f, 0, 0, "1."},
        {0.5f, 3, 0, " 1."},
        {0.4f, 3, 0, " 0."},
        {1.5f, 3, 0, " 2."},
        {2.5f, 3, 0, " 2."},
        {0.4f, 1, 0, "."},
        {0.5f, 5, 4, ".5000"},
        {-0.5f, 6, 4, "-.5000"},
        {-0.5f, 5, 4, "*****"},
        {-0.00001f, 5, 4, ".0000"},  // "-0.0000" without its sign and zero
        {-0.00001f, 6, 4, "-.0000"},
        {-0.00001f, 4, 4, "****"},
        {0.00001f, 5, 4, ".0000"},
        {-10.5f, 8, 4, "-10.5000"},
        {123.45f, 5, 2, "*****"},
        {123.45f, 6, 2, "123.45"},
        {1.0e30f, 10, 3, "**********"},
        {1.0e30f, 0, 1, "1000000015047466219876688855040.0"},
        {0.3f, 0, 30, ".300000011920928955078125000000"},
        {nan, 2, 1, "**"},
        {nan, 0, 2, "NaN"},
        {inf, 3, 1, "Inf"},
        {inf, 4, 1, "+Inf"},
        {inf, 6, 1, "  +Inf"},
        {-inf, 3, 1, "***"},
        {-inf, 5, 1, " -Inf"},
        {0.0f, 0, 0, "."},
        {-0.0f, 0, 2, "-.00"},
        {-0.0f, 5, 4, ".0000"},  // a zero fits while d is below w, whatever its sign
        {0.0f, 5, 4, ".0000"},
        {-0.0f, 4, 4, "****"},
        {0.0f, 12, 2000000000, "************"},  // no digits are made for a field this narrow
    };
    for (const RealField& c : cases) {
        EXPECT_EQ(render_fixed_field(c.value, c.w, c.d), c.field) << c.field;
    }
}

// Without a width the early check is against 5000 characters: d + k above it gives no field.
TEST(EditedFixedField, UnlimitedWidthCheck) {
    EXPECT_EQ(render_fixed_field(1.0f, 0, 5001), "");
    EXPECT_EQ(render_fixed_field(1.0f, 0, 5000), "1." + std::string(5000, '0'));
    EXPECT_EQ(render_fixed_field(10.0f, 0, 4999), "10." + std::string(4999, '0'));
    EXPECT_EQ(render_fixed_field(10.0f, 0, 5000), "");
    EXPECT_EQ(render_fixed_field(0.0f, 0, 5001), "." + std::string(5001, '0'));
}

struct IntegerField {
    std::int32_t value;
    std::int64_t w;
    std::optional<std::int64_t> m;
    const char* field;
};

TEST(EditedIntegerField, WidthsAndMinimumDigits) {
    const IntegerField cases[] = {
        {67, 3, {}, " 67"},
        {5, 3, {}, "  5"},
        {0, 3, {}, "  0"},
        {-12, 3, {}, "-12"},
        {999, 3, {}, "999"},
        {1000, 3, {}, "***"},
        {2048, 3, {}, "***"},
        {-100, 3, {}, "***"},
        {-1, 3, {}, " -1"},
        {7, 5, 3, "  007"},
        {-7, 4, 3, "-007"},
        {-7, 3, 3, "***"},
        {0, 3, 0, "   "},
        {0, 0, 0, " "},
        {5, 3, 0, "  5"},
        {-123, 0, {}, "-123"},
        {42, 0, 5, "00042"},
        {-5, 1, {}, "*"},
        {std::numeric_limits<std::int32_t>::min(), 11, {}, "-2147483648"},
        {std::numeric_limits<std::int32_t>::min(), 10, {}, "**********"},
    };
    for (const IntegerField& c : cases) {
        EXPECT_EQ(render_integer_field(c.value, c.w, c.m), c.field) << c.field;
    }
}

TEST(EditedTextField, JustifiedCutOrWhole) {
    EXPECT_EQ(render_text_field("ABCDEFGHIJ", 9), "ABCDEFGHI");
    EXPECT_EQ(render_text_field("AB", 5), "   AB");
    EXPECT_EQ(render_text_field("AB ", 3), "AB ");
    EXPECT_EQ(render_text_field("AB ", std::nullopt), "AB ");
    const std::string bytes("\x01\xC3\xA9\x00z", 5);
    EXPECT_EQ(render_text_field(bytes, 6), " " + bytes);
}

}  // namespace
}  // namespace fluxcal::testing

namespace fluxcal::testing {
namespace {

// A sample of the exhaustive check of e12.4 and f7.4 against printf, denser where f7.4 has
// room for the value.
TEST(EditedSampled, FieldsMatchPrintf) {
    std::mt19937 random(11);
    for (int i = 0; i < 300000; ++i) {
        const auto bits = static_cast<std::uint32_t>(random());
        ASSERT_EQ(check_edited_fields(std::bit_cast<float>(bits)), "");
        ASSERT_EQ(check_edited_fields(static_cast<float>(bits % 2000000) / 10000.0f - 100.0f), "");
    }
}

}  // namespace
}  // namespace fluxcal::testing
