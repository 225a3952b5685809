#include <cmath>

#include "textout/decimal_rounding.h"
#include "textout/edited_fields.h"

namespace fluxcal {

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
    const SignificantDigits rounded = round_to_significant(magnitude, digits);
    return text + rounded.digits + exponent_part(rounded.exponent + 1);
}

std::string special_text(float value) {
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

}  // namespace

std::string render_exponent_field(float value, std::int64_t width, std::int64_t digits) {
    if (!std::isfinite(value)) return fit_exponent_text(special_text(value), width);
    if (digits == 0) return std::string(static_cast<std::size_t>(width), '*');
    return fit_exponent_text(exponent_text(value, digits), width);
}

}  // namespace fluxcal
