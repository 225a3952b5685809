#include "textin/decimal_to_binary32.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files/binary32.h"
#include "textin/decimal_text.h"
#include "textin/plain_decimal.h"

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

// The exponent at p ("e", its sign, digits); false when it has too many digits to leave an exact
// power of ten, so that only small exponents are ever accumulated.
bool take_small_exponent(const char* p, const char* end, std::int64_t& exponent) {
    const bool negative = p[1] == '-';
    std::int64_t magnitude = 0;
    for (p += 2; p != end && magnitude <= largest_exact_power_of_ten * 10; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
    }
    exponent = negative ? -magnitude : magnitude;
    return p == end;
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

// Texts beyond exact arithmetic: short ones go to the library conversion, which rounds
// correctly. What it leaves out (a leading plus, a mantissa without digits, the direction of an
// out-of-range result, exponents beyond any short text's reach) and every long text are settled
// by the scaled path.
[[gnu::noinline]] float convert_inexact(std::string_view text) {
    if (text.empty() || text.size() > short_text_limit) return convert_scaled(text);
    const char* const end = text.data() + text.size();
    const char* const mark = exponent_mark(text);
    if (mark != end && end - mark - 2 > static_cast<std::ptrdiff_t>(short_exponent_digits)) {
        return convert_scaled(text);
    }
    float value = 0;
    const char* const first = text.data() + (text.front() == '+' ? 1 : 0);
    if (std::from_chars(first, end, value).ec == std::errc()) return value;
    return convert_scaled(text);
}

}  // namespace

// The mantissa is valued in one pass; most texts are then settled by one exact binary64
// operation, and only the rest pay for the general paths.
float decimal_to_binary32(std::string_view text) {
    const char* const end = text.data() + text.size();
    const PlainDecimal mantissa = scan_plain_decimal(text.data(), end);
    std::int64_t exponent = 0;
    float value = 0;
    if ((mantissa.end == end || take_small_exponent(mantissa.end, end, exponent)) &&
        exact_decimal_to_binary32(mantissa, exponent, value)) {
        return value;
    }
    return convert_inexact(text);
}

}  // namespace fluxcal
