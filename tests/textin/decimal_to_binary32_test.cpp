// SPDX-License-Identifier: BSD-3-Clause
// Correct rounding of real texts to binary32: the worked table, a public corpus, exact ties by
// integer arithmetic, the exponent clamp, a seeded comparison with the C library's strtof, and
// bytes outside the reader's form.
#include "textin/decimal_to_binary32.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <string>

#include "exact_decimal.h"
#include "random_decimal.h"

namespace fluxcal::testing {
namespace {

std::uint32_t bits_of(std::string_view text) {
    return std::bit_cast<std::uint32_t>(decimal_to_binary32(text));
}

struct Case {
    std::string text;
    std::uint32_t bits;
};

TEST(DecimalToBinary32, WorkedTable) {
    const Case cases[] = {
        {"1.5", 0x3FC00000},
        {"0.1", 0x3DCCCCCD},
        {"400", 0x43C80000},
        {"-2.5", 0xC0200000},
        {"16777217", 0x4B800000},
        {"16777219", 0x4B800002},
        {"16777217.0000000000000000001", 0x4B800001},
        {"1.000000059604644775390625", 0x3F800000},
        {"1.0000000596046447753906251", 0x3F800001},
        {"3.4028235e+38", 0x7F7FFFFF},
        {"340282356779733661637539395458142568448", 0x7F800000},
        {"340282356779733661637539395458142568447", 0x7F7FFFFF},
        {"3.40282357e+38", 0x7F800000},
        {"1e+5000", 0x7F800000},
        {"1e-40", 0x000116C2},
        {"1.4e-45", 0x00000001},
        {"7e-46", 0x00000000},
        {"5.877472e-39", 0x00400000},
        {"1.1754943e-38", 0x00800000},
        {"-1e-60", 0x80000000},
        {"1e-5000", 0x00000000},
        {"0e+5000", 0x00000000},
        {"+", 0x00000000},
        {".", 0x00000000},
        {"-", 0x80000000},
        {"-.", 0x80000000},
        {"+e+5", 0x00000000},
        {"00000000000000000000000000000001.5", 0x3FC00000},
        {"0.1000000000000000000000000000000000000001", 0x3DCCCCCD},
        {"1.5e+0000000000000001", 0x41700000},
    };
    for (const auto& [text, bits] : cases) {
        EXPECT_EQ(bits_of(text), bits) << text;
    }
}

// Signs, digit-free mantissas and exponents far past any binary32 scale.
TEST(DecimalToBinary32, SignsZerosAndFarExponents) {
    const Case cases[] = {
        {"", 0x00000000},
        {"e+7", 0x00000000},
        {"-e-7", 0x80000000},
        {"-.e+99999999999999999999", 0x80000000},
        {"-0", 0x80000000},
        {"+0.000e-3", 0x00000000},
        {"-0e+5000", 0x80000000},
        {"-00000.0000", 0x80000000},
        {"-1e+5000", 0xFF800000},
        {"-1e-5000", 0x80000000},
        {"+1.5", 0x3FC00000},
        {"5.", 0x40A00000},
        {".5", 0x3F000000},
        {"1e+99999999999999999999999999", 0x7F800000},
        {"1e-99999999999999999999999999", 0x00000000},
        {"0.0000000000000000000000000000000000000001e+40", 0x3F800000},
        {"1000000000000000000000000000000000000000e-39", 0x3F800000},
        {"1e+0000000000000000000000000000038", 0x7E967699},
        {"-1e+39", 0xFF800000},
        {"9.99e-47", 0x00000000},
    };
    for (const auto& [text, bits] : cases) {
        EXPECT_EQ(bits_of(text), bits) << text;
    }
}

// D x 10^(X - F) with X clamped to 1000000 in magnitude: only a mantissa of a million digits or
// more can tell the clamp from the exact value.
TEST(DecimalToBinary32, ExponentClampMeetsAMillionDigitMantissa) {
    const std::string ones_place = "1" + std::string(1000005, '0');  // 10^1000005
    EXPECT_EQ(bits_of(ones_place + "e-1000010"), 0x47C35000u);       // 10^5 = 100000.0
    EXPECT_EQ(bits_of(ones_place + "e-999999999999"), 0x47C35000u);
    EXPECT_EQ(bits_of(ones_place + "e-999999"), 0x49742400u);        // not clamped: 10^6
    const std::string tiny = "0." + std::string(999999, '0') + "1";  // 10^-1000000
    EXPECT_EQ(bits_of(tiny + "e+1000005"), 0x3F800000u);
    EXPECT_EQ(bits_of("-" + tiny + "e+1000000"), 0xBF800000u);
    EXPECT_EQ(bits_of(tiny + "e+999999"), 0x3DCCCCCDu);  // 0.1
}

// Every digit counts, however many there are: the tie above 1.0 and the values just beside it.
TEST(DecimalToBinary32, TenMillionDigitMantissa) {
    const std::string tie = "1.000000059604644775390625";
    const std::string zeros(10000000, '0');
    EXPECT_EQ(bits_of(tie + zeros), 0x3F800000u);
    EXPECT_EQ(bits_of(tie + zeros + "1"), 0x3F800001u);
    EXPECT_EQ(bits_of("1.000000059604644775390624" + std::string(10000000, '9')), 0x3F800000u);
    EXPECT_EQ(bits_of(zeros + "3.5e-0"), 0x40600000u);
}

// Midpoints computed exactly: a tie goes to the even significand, and a digit past it, however
// far out, decides for either neighbour.
TEST(DecimalToBinary32, ExactMidpointsAndTheirNeighbours) {
    std::vector<std::uint32_t> chosen = {0x00000000, 0x00000001, 0x007FFFFE, 0x007FFFFF,
                                         0x00800000, 0x3F7FFFFF, 0x3F800000, 0x4B7FFFFF,
                                         0x7F7FFFFE, 0x7F7FFFFF};
    std::mt19937 engine(20240611);
    for (int i = 0; i < 400; ++i)
        chosen.push_back(engine() % 0x7F7FFFFFu);
    for (const std::uint32_t bits : chosen) {
        const std::string tie = midpoint_text(bits);
        const std::size_t far = bits % 7 == 0 ? 3000 : 2;
        EXPECT_EQ(bits_of(tie), even_neighbour(bits)) << tie;
        EXPECT_EQ(bits_of(just_above(tie, far)), bits + 1) << tie;
        EXPECT_EQ(bits_of(just_below(tie, far)), bits) << tie;
        EXPECT_EQ(bits_of("-" + tie), even_neighbour(bits) | 0x80000000u) << tie;
    }
}

// Sixteen-digit texts beside a midpoint whose binary64 rounding is that midpoint: rounding
// twice would send each to the even neighbour, whichever side of the midpoint it lies on.
TEST(DecimalToBinary32, TextsOnAMidpointInBinary64) {
    std::mt19937 engine(4242);
    int traps = 0;
    for (int i = 0; i < 100000 && traps < 3000; ++i) {
        const std::uint32_t bits = 0x34000000u + engine() % (0x7D000000u - 0x34000000u);
        const double middle = (static_cast<double>(std::bit_cast<float>(bits)) +
                               static_cast<double>(std::bit_cast<float>(bits + 1))) /
                              2;
        char text[64];
        std::snprintf(text, sizeof text, "%.15e", middle);
        char exact[256];
        std::snprintf(exact, sizeof exact, "%.120e", middle);
        const bool is_midpoint =
            std::string(exact).compare(0, 17, text, 17) == 0 &&
            std::string(exact).find_first_not_of('0', 17) == std::string(exact).find('e');
        if (std::strtod(text, nullptr) != middle || is_midpoint) continue;
        ++traps;
        EXPECT_EQ(bits_of(text), std::bit_cast<std::uint32_t>(std::strtof(text, nullptr))) << text;
    }
    EXPECT_GE(traps, 3000);
    EXPECT_EQ(bits_of("0.004221370676532388"), 0x3B8A536Du);
}

// The corpus texts are unsigned, with E or e and an optional exponent sign; the reader would
// hand them over with "e" and a sign always written.
std::string as_reader_text(std::string text) {
    const std::size_t mark = text.find_first_of("eE");
    if (mark == std::string::npos) return text;
    text[mark] = 'e';
    if (mark + 1 < text.size() && text[mark + 1] != '+' && text[mark + 1] != '-') {
        text.insert(mark + 1, "+");
    }
    return text;
}

TEST(DecimalToBinary32, PublicCorpus) {
    const char* files[] = {"exhaustive-float16.txt", "freetype-2-7.txt",
                           "google-wuffs.txt",       "lemire-fast-float.txt",
                           "more-test-cases.txt",    "tencent-rapidjson.txt"};
    std::size_t checked = 0;
    for (const char* name : files) {
        std::ifstream corpus(std::string(FLUXCAL_TEST_DATA) + "/decimal-binary32/" + name);
        ASSERT_TRUE(corpus.is_open()) << name;
        std::string line;
        int failures = 0;
        while (std::getline(corpus, line) && failures < 10) {
            const auto expected =
                static_cast<std::uint32_t>(std::stoul(line.substr(5, 8), nullptr, 16));
            const std::string text = as_reader_text(line.substr(31));
            const bool right =
                bits_of(text) == expected && bits_of("-" + text) == (expected | 0x80000000u);
            if (!right) ++failures;
            EXPECT_TRUE(right) << name << ": " << text;
            ++checked;
        }
    }
    EXPECT_GT(checked, 50000u);
}

// The C library's strtof rounds correctly at any length; it reads the reader's form as it is.
TEST(DecimalToBinary32, MatchesStrtofOnAMillionSeededTexts) {
    constexpr std::uint64_t seed = 0x5EED0001;
    RandomDecimal texts(seed);
    int failures = 0;
    for (int i = 0; i < 1000000 && failures < 10; ++i) {
        const std::string text = texts.next();
        char* end = nullptr;
        const float expected = std::strtof(text.c_str(), &end);
        ASSERT_EQ(end, text.c_str() + text.size()) << text;
        if (bits_of(text) != std::bit_cast<std::uint32_t>(expected)) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << " text " << i << ": " << text;
        }
    }
}

// The text in a heap block of exactly its size, so that AddressSanitizer sees any read past it.
std::uint32_t bits_of_exact_block(const std::string& text) {
    const std::unique_ptr<char[]> block(new char[text.size()]);
    std::memcpy(block.get(), text.data(), text.size());
    return bits_of(std::string_view(block.get(), text.size()));
}

// The value of the longest start of the bytes that has a real's form, found by a regular
// expression and valued by strtof: the exponent letters of the reader's input become "e", a
// sign alone opens an exponent, and an exponent only follows a sign, a digit or a point.
std::uint32_t longest_start_bits(const std::string& bytes) {
    static const std::regex form(
        "([+-]?)([0-9]*(?:\\.[0-9]*)?)(?:(?:[eEdD]([+-]?)|([+-]))([0-9]+))?");
    std::smatch match;
    std::regex_search(bytes, match, form, std::regex_constants::match_continuous);
    const bool negative = match[1] == "-";
    const std::string mantissa = match[2];
    if (mantissa.find_first_of("123456789") == std::string::npos) return negative ? 0x80000000u : 0;
    std::string text = std::string(negative ? "-" : "") + mantissa;
    if (match[5].matched) text += "e" + match[3].str() + match[4].str() + match[5].str();
    return std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr));
}

// The conversion is total: bytes outside the reader's form give the value of their longest
// start in that form, and nothing at or past the end is read (the exponent's letter or sign
// without a digit after it, a stop byte where an exponent letter might stand, a byte just past
// either end of the digit range).
TEST(DecimalToBinary32, BytesOutsideTheFormReadTheirLongestStart) {
    const Case cases[] = {
        {"-\xd2", 0x80000000},     {"1e", 0x3F800000},          {"1.5e+", 0x3FC00000},
        {"7e-", 0x40E00000},       {"2.5\xd2", 0x40200000},     {"1.5e3\xd2", 0x44BB8000},
        {"9:", 0x41100000},        {"9/", 0x41100000},          {"1.2.3", 0x3F99999A},
        {"..5", 0x00000000},       {"e+5", 0x00000000},         {"-e", 0x80000000},
        {"1.5ee3", 0x3FC00000},    {"1.5+", 0x3FC00000},        {"4d1", 0x42200000},
        {"1.5E+3x", 0x44BB8000},   {"15-1:", 0x3FC00000},       {"0.12345678:", 0x3DFCD6E9},
        {"1:2345678", 0x3F800000}, {"1.1234567:9", 0x3F8FCD6E},
    };
    for (const auto& [text, bits] : cases) {
        EXPECT_EQ(bits_of_exact_block(text), bits) << text;
        EXPECT_EQ(longest_start_bits(text), bits) << text;
    }
}

// A byte just outside the digit range (or any other stop) in any place of a run of fraction
// digits ends the digits there, whatever follows.
TEST(DecimalToBinary32, ANonDigitAnywhereInTheFractionEndsTheDigits) {
    for (const char stop : {'/', ':', '.', ' ', 'e', '\0', '\x80', '\xb0'}) {
        for (std::size_t at = 0; at < 8; ++at) {
            std::string text = "3.1415926535";
            text[2 + at] = stop;
            EXPECT_EQ(bits_of_exact_block(text), longest_start_bits(text)) << text;
        }
    }
}

// Random bytes weighted toward the form's characters, each in a block of its own size: the
// value of the longest start, and no read past the end.
TEST(DecimalToBinary32, RandomBytesReadTheirLongestStart) {
    const std::string weighted = "0123456789000+-.eEdD:/ x\xd2";
    std::mt19937 engine(9009);
    int failures = 0;
    for (int i = 0; i < 30000 && failures < 10; ++i) {
        std::string bytes(engine() % 24, ' ');
        for (char& c : bytes)
            c = engine() % 8 == 0 ? static_cast<char>(engine())
                                  : weighted[engine() % weighted.size()];
        if (bits_of_exact_block(bytes) != longest_start_bits(bytes)) {
            ++failures;
            ADD_FAILURE() << bytes;
        }
    }
}

}  // namespace
}  // namespace fluxcal::testing
