// SPDX-License-Identifier: BSD-3-Clause
// The texts of free-format items: every notation rule of reals and the integer range.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "textout/free_item_text.h"

namespace fluxcal::testing {
namespace {

// Single free-format items are rendered to strings and compared with the expected text, reals
// through render_free_real and integers through render_free_integer. The tables of reals share one
// case type and print the expected text when a comparison fails.
struct RealCase {
    float value;
    const char* text;
};

TEST(FreeRealText, WorkedRenderings) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The digits are the fewest that identify the float, and the nearest such decimal wins.
    // 1234.5678f is stored as 1234.56774902..., so 1234.5677 is nearer than 1234.5678. 243.203125
    // lies exactly between 243.20312 and 243.20313, and the larger is taken.
    const RealCase cases[] = {
        {1.0f, "1."},
        {0.1f, "0.1"},
        {656.3f, "656.3"},
        {12345678.0f, "1.2345678E+7"},
        {1.0e-5f, "0.00001"},
        {-2.5f, "-2.5"},
        {0.0f, "0."},
        {-0.0f, "-0."},
        {1.0e6f, "1000000."},
        {1.0e7f, "1.E+7"},
        {5.0e-7f, "5.E-7"},
        {2.0f / 3.0f, "0.6666667"},
        {1.0f / 3.0f, "0.33333334"},
        {243.203125f, "243.20313"},
        {1234.5678f, "1234.5677"},
        {16777218.0f, "1.6777218E+7"},
        {std::ldexp(1.0f, -20), "9.536743E-7"},
        {std::numeric_limits<float>::min(), "1.1754944E-38"},
        {std::numeric_limits<float>::denorm_min(), "1.E-45"},
        {std::numeric_limits<float>::max(), "3.4028235E+38"},
        {-std::numeric_limits<float>::max(), "-3.4028235E+38"},
        {inf, "+Inf"},
        {-inf, "-Inf"},
    };
    for (const RealCase& c : cases)
        EXPECT_EQ(render_free_real(c.value), c.text) << c.text;
}

// The plain notation runs from 10^-6 to below 10^7, integral values end in their point.
TEST(FreeRealText, NotationBoundaries) {
    // nextafter gives the adjacent float on either side of 1.0e-6f: the lower one already takes an
    // exponent, while the upper one stays plain however many zeros that needs.
    const RealCase cases[] = {
        {1.0e-6f, "0.000001"},
        {std::nextafter(1.0e-6f, 0.0f), "9.999999E-7"},
        {std::nextafter(1.0e-6f, 1.0f), "0.0000010000001"},
        {9999999.0f, "9999999."},
        {400.0f, "400."},
        {100.0f, "100."},
        {65536.0f, "65536."},
        {400.5f, "400.5"},
        {0.85f, "0.85"},
        {1.0e-7f, "1.E-7"},
        {-1.0e-7f, "-1.E-7"},
        {1.0e-10f, "1.E-10"},
        {1.5e38f, "1.5E+38"},
        {1.0e-45f, "1.E-45"},
        {3.0e-44f, "3.E-44"},  // 21 * 2^-149: 3E-44 lies inside its interval
    };
    for (const RealCase& c : cases)
        EXPECT_EQ(render_free_real(c.value), c.text) << c.text;
}

TEST(FreeRealText, NaNWhateverSignAndPayload) {
    EXPECT_EQ(render_free_real(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(render_free_real(-std::numeric_limits<float>::quiet_NaN()), "NaN");
    // All exponent bits are set and the fraction is 1, with the quiet bit clear, so this NaN has
    // another payload than the two above. A fraction of 0 would make it infinity.
    EXPECT_EQ(render_free_real(std::bit_cast<float>(0x7F800001u)), "NaN");
}

TEST(FreeIntegerText, WholeRange) {
    // The values step from nine to ten digits at 1000000000 and hold zeros inside the number,
    // which must not be dropped. The minimum has no positive counterpart in 32 bits, so its digits
    // cannot come from a plain signed negation.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"},
        {-1, "-1"},
        {650, "650"},
        {-2147483640, "-2147483640"},
        {999999999, "999999999"},
        {1000000000, "1000000000"},
        {-1000000007, "-1000000007"},
        {2000012345, "2000012345"},
        {2147483647, "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(render_free_integer(value), text);
}

}  // namespace
}  // namespace fluxcal::testing
