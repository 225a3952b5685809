#include "textin/decimal_to_binary32.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "textin/binary32_limits.h"
#include "textin/decimal_text.h"
#include "textin/exact_powers_of_ten.h"

namespace fluxcal {

namespace {

float with_sign(std::uint32_t magnitude_bits, bool negative) {
    return std::bit_cast<float>(magnitude_bits | (negative ? binary32_sign_bit : 0u));
}

// Where a short text's exponent starts: at its "e", or at its end when it has none.
const char* exponent_mark(std::string_view text) {
    const void* mark = std::memchr(text.data(), 'e', text.size());
    return mark != nullptr ? static_cast<const char*>(mark) : text.data() + text.size();
}

// Digits of the text into an exact integer, scaling down by one power of ten per digit after
// the point; false as soon as the integer stops being exact in binary64.
bool take_exact_digits(const char*& p, const char* end, std::uint64_t& digits, int& scale) {
    bool any = false;
    bool after_point = false;
    for (; p != end; ++p) {
        if (*p == '.' && !after_point) {
            after_point = true;
            continue;
        }
        const unsigned digit = static_cast<unsigned char>(*p - '0');
        if (digit > 9) break;
        digits = digits * 10 + digit;
        if (digits >= exact_integer_limit) return false;
        scale -= after_point ? 1 : 0;
        any = true;
    }
    return any;
}

// The exponent after "e" and its sign, added to the scale; false when it has too many digits to
// leave an exact power of ten.
bool take_small_exponent(const char* p, const char* end, int& scale) {
    const bool negative = p[1] == '-';
    int exponent = 0;
    for (p += 2; p != end && exponent <= largest_exact_power_of_ten * 10; ++p) {
        exponent = exponent * 10 + (*p - '0');
    }
    scale += negative ? -exponent : exponent;
    return p == end;
}

// Digits that make an exact binary64 integer, scaled by an exact power of ten: one correctly
// rounded binary64 operation, then the rounding to binary32. The second rounding agrees with a
// direct one unless the binary64 result sits exactly on a binary32 midpoint (a midpoint between
// the exact value and its binary64 rounding would itself be the rounding), so that case and
// every other text are left to the library conversion.
bool convert_exactly(std::string_view text, float& result) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    std::uint64_t digits = 0;
    int scale = 0;
    if (!take_exact_digits(p, end, digits, scale)) return false;
    if (p != end && !take_small_exponent(p, end, scale)) return false;
    if (scale < -largest_exact_power_of_ten || scale > largest_exact_power_of_ten) return false;
    const double whole = static_cast<double>(digits);
    const double power = exact_powers_of_ten[static_cast<std::size_t>(scale < 0 ? -scale : scale)];
    const double value = scale < 0 ? whole / power : whole * power;
    if ((std::bit_cast<std::uint64_t>(value) & below_binary32_mask) == binary32_half_pattern) {
        return false;
    }
    const float rounded = static_cast<float>(value);
    result = negative ? -rounded : rounded;
    return true;
}

// Where the digits of a long or far-scaled text begin to count: the value is
// 0.d1d2... x 10^power with d1 the first nonzero digit.
struct SignificantDigits {
    std::size_t first = 0;  // index of d1 in the mantissa
    std::int64_t power = 0;
};

bool find_significant_digits(const DecimalText& parts, SignificantDigits& found) {
    const std::string_view mantissa = parts.mantissa;
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) return false;
    // Digits before d1 that stand left of the point raise the power; those right of it lower it.
    const std::int64_t digit_index = static_cast<std::int64_t>(first) - (first > point ? 1 : 0);
    found.first = first;
    found.power = parts.exponent + static_cast<std::int64_t>(point) - digit_index;
    return true;
}

// The digits from d1 on, cut to the count that can decide the rounding; a nonzero digit beyond
// the cut is kept as one final 1, which falls on the same side of every midpoint as the tail.
std::size_t copy_deciding_digits(std::string_view mantissa, std::size_t first, char* out) {
    std::size_t count = 0;
    std::size_t at = first;
    for (; at < mantissa.size() && count < significant_digits_kept; ++at) {
        if (mantissa[at] != '.') out[count++] = mantissa[at];
    }
    const std::string_view rest = mantissa.substr(at);
    if (rest.find_first_not_of("0.") != std::string_view::npos) out[count++] = '1';
    return count;
}

// The equivalent short text 0.d1d2...e<power>, in the buffer; returns its length.
constexpr std::size_t short_text_room = significant_digits_kept + 16;
std::size_t write_equivalent_text(const DecimalText& parts, const SignificantDigits& digits,
                                  char (&out)[short_text_room]) {
    out[0] = '0';
    out[1] = '.';
    std::size_t length = 2 + copy_deciding_digits(parts.mantissa, digits.first, out + 2);
    const int written = std::snprintf(out + length, short_text_room - length, "e%d",
                                      static_cast<int>(digits.power));
    return length + static_cast<std::size_t>(written);
}

// Texts with many digits or a far exponent: the value is brought to a short equivalent text
// whose exponent the library conversion takes as it is. Kept out of line, so that the common
// short text pays for none of its work.
[[gnu::noinline]] float convert_scaled(std::string_view text) {
    const DecimalText parts = split_decimal_text(text);
    SignificantDigits digits;
    if (!find_significant_digits(parts, digits)) return with_sign(0, parts.negative);
    if (digits.power > largest_finite_decimal_power) {
        return with_sign(binary32_infinity_bits, parts.negative);
    }
    if (digits.power < smallest_nonzero_decimal_power) return with_sign(0, parts.negative);
    char equivalent[short_text_room];
    const std::size_t length = write_equivalent_text(parts, digits, equivalent);
    float value = 0;
    const auto result = std::from_chars(equivalent, equivalent + length, value);
    if (result.ec == std::errc::result_out_of_range) {
        return with_sign(digits.power > 0 ? binary32_infinity_bits : 0, parts.negative);
    }
    return with_sign(std::bit_cast<std::uint32_t>(value), parts.negative);
}

}  // namespace

// Short texts of at most sixteen digits are mostly settled by exact arithmetic, other short
// texts by the library conversion, which rounds correctly. What it leaves out (a leading plus,
// a mantissa without digits, the direction of an out-of-range result, exponents beyond any short
// text's reach) and every long text are settled by the scaled path.
float decimal_to_binary32(std::string_view text) {
    if (text.empty() || text.size() > short_text_limit) return convert_scaled(text);
    const char* const end = text.data() + text.size();
    const char* const mark = exponent_mark(text);
    if (mark != end && end - mark - 2 > static_cast<std::ptrdiff_t>(short_exponent_digits)) {
        return convert_scaled(text);
    }
    float value = 0;
    if (mark - text.data() <= static_cast<std::ptrdiff_t>(exact_mantissa_chars) &&
        convert_exactly(text, value)) {
        return value;
    }
    const char* const first = text.data() + (text.front() == '+' ? 1 : 0);
    if (std::from_chars(first, end, value).ec == std::errc()) return value;
    return convert_scaled(text);
}

}  // namespace fluxcal
