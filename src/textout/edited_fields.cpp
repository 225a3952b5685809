// SPDX-License-Identifier: BSD-3-Clause
#include "textout/edited_fields.h"

#include <cmath>
#include <cstdint>

#include "files/number_text.h"
#include "textout/decimal_rounding.h"

namespace fluxcal {

namespace {

std::string magnitude_digits(std::int32_t value) {
    const NumberText text = integer_text(value);
    std::string_view digits = text.view();
    if (value < 0) digits.remove_prefix(1);
    return std::string(digits);
}

}  // namespace

// Blanks, sign, zeros up to m digits, digits; a zero shown with m of 0 has no digit at all.
std::string render_integer_field(std::int32_t value, std::int64_t width,
                                 std::optional<std::int64_t> minimum_digits) {
    if (value == 0 && minimum_digits == 0) {
        return std::string(static_cast<std::size_t>(width == 0 ? 1 : width), ' ');
    }
    std::string digits = magnitude_digits(value);
    const auto shown = static_cast<std::int64_t>(digits.size());
    const std::int64_t zeros =
        minimum_digits && *minimum_digits > shown ? *minimum_digits - shown : 0;
    const std::int64_t length = (value < 0 ? 1 : 0) + zeros + shown;
    if (width != 0 && length > width) return std::string(static_cast<std::size_t>(width), '*');
    std::string field(static_cast<std::size_t>(width == 0 ? 0 : width - length), ' ');
    if (value < 0) field += '-';
    field.append(static_cast<std::size_t>(zeros), '0');
    return field + digits;
}

// Every byte of the item goes out unchanged, its trailing blanks included.
std::string render_text_field(std::string_view item, std::optional<std::int64_t> width) {
    const auto length = static_cast<std::int64_t>(item.size());
    if (!width || *width == length) return std::string(item);
    if (*width < length) return std::string(item.substr(0, static_cast<std::size_t>(*width)));
    std::string field(static_cast<std::size_t>(*width - length), ' ');
    return field.append(item);
}

namespace {

// With w of 0 the early width check is made against this many characters.
constexpr std::int64_t unlimited_width_check = 5000;

// No finite binary32 magnitude reaches 10^39.
constexpr std::int64_t largest_decimal_exponent = 38;

std::string fixed_special_text(float value, std::int64_t width) {
    if (std::isnan(value)) return "NaN";
    if (value < 0) return "-Inf";
    return width == 3 ? "Inf" : "+Inf";
}

// Below one unit of the last place the value is 0 or 1 unit, decided against half a unit. With
// one or more places that half has a factor of five no binary value carries, so correct rounding
// already decides it; with none, 0.5 itself rounds up.
FixedDigits round_fixed(float magnitude, std::int64_t places) {
    if (places == 0 && magnitude < 1.0f) return {magnitude >= 0.5f ? "1" : "0", ""};
    return round_to_places(magnitude, places);
}

std::string fixed_text(float value, std::int64_t digits) {
    const FixedDigits rounded = round_fixed(std::fabs(value), digits);
    std::string text = std::signbit(value) ? "-" : "";
    return text + rounded.whole + "." + rounded.fraction;
}

bool is_negative_zero_text(const std::string& text) {
    if (text.compare(0, 2, "-0") != 0) return false;
    return text.find_first_not_of('0', text.find('.') + 1) == std::string::npos;
}

// Whether the first character after any sign is the zero of a "0" integer part.
std::size_t sign_length(const std::string& text) {
    return !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
}

bool has_zero_whole(const std::string& text) {
    const std::size_t at = sign_length(text);
    return at < text.size() && text[at] == '0';
}

std::string fit_fixed_text(std::string text, std::int64_t width) {
    if (width == 0) return has_zero_whole(text) ? text.erase(sign_length(text), 1) : text;
    const auto length = static_cast<std::int64_t>(text.size());
    if (length == width + 2 && is_negative_zero_text(text)) return text.substr(2);
    if (length == width + 1 && has_zero_whole(text)) return text.erase(sign_length(text), 1);
    if (length > width) return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width - length), ' ') + text;
}

// A zero's text is its sign, "0." and the d zeros, which at most two characters over the width
// can still fit; a non-zero value is checked against its decimal exponent.
bool too_wide_at_once(float value, std::int64_t width, std::int64_t digits) {
    if (value == 0.0f) return width > 0 && digits + (std::signbit(value) ? 1 : 0) > width;
    const std::int64_t check = width == 0 ? unlimited_width_check : width;
    if (digits + largest_decimal_exponent <= check) return false;
    return digits + exact_decimal_exponent(std::fabs(value)) > check;
}

}  // namespace

std::string render_fixed_field(float value, std::int64_t width, std::int64_t digits) {
    if (!std::isfinite(value)) return fit_fixed_text(fixed_special_text(value, width), width);
    if (too_wide_at_once(value, width, digits)) {
        return std::string(static_cast<std::size_t>(width), '*');
    }
    return fit_fixed_text(fixed_text(value, digits), width);
}

namespace {

// "E+05" for exponents up to 99 in magnitude; beyond, the letter gives way to a third (and from
// 1000 on a fourth) digit.
std::string exponent_part(int p) {
    const int magnitude = p < 0 ? -p : p;
    std::string digits = std::to_string(magnitude);
    const std::size_t width = magnitude <= 99 ? 2 : (magnitude <= 999 ? 3 : 4);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    std::string part = magnitude <= 99 ? "E" : "";
    part += p < 0 ? '-' : '+';
    return part + digits;
}

// sign, "0.", the digits, and the exponent of the point before the first digit.
std::string exponent_text(float value, std::int64_t digits) {
    std::string text = std::signbit(value) ? "-0." : "0.";
    const float magnitude = std::fabs(value);
    if (magnitude == 0.0f) {
        text.append(static_cast<std::size_t>(digits), '0');
        return text + exponent_part(0);
    }
    const ScientificDigits rounded = round_to_significant(magnitude, digits);
    return text + rounded.digits + exponent_part(rounded.exponent + 1);
}

std::string exponent_special_text(float value) {
    if (std::isnan(value)) return "NaN";
    return value > 0 ? "+Inf" : "-Inf";
}

// One character too many is absorbed by the zero before the point; a NaN or infinity text has
// no such zero, so it gives asterisks instead.
std::string fit_exponent_text(std::string text, std::int64_t width) {
    if (width == 0) return text;
    const auto length = static_cast<std::int64_t>(text.size());
    const std::size_t zero = text.find("0.");
    if (length > width + 1 || (length == width + 1 && zero == std::string::npos)) {
        return std::string(static_cast<std::size_t>(width), '*');
    }
    if (length == width + 1) return text.erase(zero, 1);
    return std::string(static_cast<std::size_t>(width - length), ' ') + text;
}

// Every finite binary32 value has an exponent part of four characters ("E+39" to "E-44").
constexpr std::int64_t exponent_part_length = 4;

// The length of the text is known before its digits are made, so a field it cannot fit is
// filled without making them.
bool exponent_text_too_wide(float value, std::int64_t width, std::int64_t digits) {
    const std::int64_t length = (std::signbit(value) ? 1 : 0) + 2 + digits + exponent_part_length;
    return width > 0 && length > width + 1;
}

}  // namespace

std::string render_exponent_field(float value, std::int64_t width, std::int64_t digits) {
    if (!std::isfinite(value)) return fit_exponent_text(exponent_special_text(value), width);
    if (digits == 0 || exponent_text_too_wide(value, width, digits)) {
        return std::string(static_cast<std::size_t>(width), '*');
    }
    return fit_exponent_text(exponent_text(value, digits), width);
}

}  // namespace fluxcal
