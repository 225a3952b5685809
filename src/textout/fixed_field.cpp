#include <cmath>

#include "textout/decimal_rounding.h"
#include "textout/edited_fields.h"

namespace fluxcal {

namespace {

// With w of 0 the early width check is made against this many characters.
constexpr std::int64_t unlimited_width_check = 5000;

// No finite binary32 magnitude reaches 10^39.
constexpr std::int64_t largest_decimal_exponent = 38;

std::string special_text(float value, std::int64_t width) {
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

bool too_wide_at_once(float value, std::int64_t width, std::int64_t digits) {
    if (value == 0.0f) return false;
    const std::int64_t check = width == 0 ? unlimited_width_check : width;
    if (digits + largest_decimal_exponent <= check) return false;
    return digits + exact_decimal_exponent(std::fabs(value)) > check;
}

}  // namespace

std::string render_fixed_field(float value, std::int64_t width, std::int64_t digits) {
    if (!std::isfinite(value)) return fit_fixed_text(special_text(value, width), width);
    if (too_wide_at_once(value, width, digits)) {
        return std::string(static_cast<std::size_t>(width), '*');
    }
    return fit_fixed_text(fixed_text(value, digits), width);
}

}  // namespace fluxcal
