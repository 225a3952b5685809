#include "textout/free_text.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "files/number_text.h"
#include "textout/free_format.h"
#include "textout/shortest_digits.h"

namespace fluxcal {

namespace {

// Plain notation covers the decimal exponents from -6 to 6; beyond, the exponent is shown.
constexpr int smallest_plain_exponent = -6;
constexpr int largest_plain_exponent = 6;

std::size_t put(char* out, std::size_t at, std::string_view text) {
    std::memcpy(out + at, text.data(), text.size());
    return at + text.size();
}

// The digit texts below copy fixed blocks of characters and may write past the end of the text
// they return, never past free_text_room; the digits after the significant ones read '0'.

// 0.000ddd for exponents below zero: the first digit stands -k places after the point.
std::size_t put_fraction_only(char* out, std::size_t at, const ShortestDigits& d) {
    std::memcpy(out + at, "0.000000", 8);
    const std::size_t first = at + 1 + static_cast<std::size_t>(-d.exponent);
    std::memcpy(out + first, d.digits, ShortestDigits::room);
    return first + static_cast<std::size_t>(d.count);
}

// An integral value keeps its trailing point and has nothing after it; the zeros an integral
// value needs before its point come from the padding of the digits.
std::size_t put_plain(char* out, std::size_t at, const ShortestDigits& d) {
    const int whole = d.exponent + 1;
    std::memcpy(out + at, d.digits, ShortestDigits::room);
    out[at + static_cast<std::size_t>(whole)] = '.';
    std::memcpy(out + at + static_cast<std::size_t>(whole) + 1, d.digits + whole, 8);
    const int length = d.count > whole ? d.count + 1 : whole + 1;
    return at + static_cast<std::size_t>(length);
}

// d.dddE+k, the exponent without leading zeros; a single digit keeps its point ("1.E+7").
std::size_t put_with_exponent(char* out, std::size_t at, const ShortestDigits& d) {
    out[at] = d.digits[0];
    out[at + 1] = '.';
    std::memcpy(out + at + 2, d.digits + 1, 8);
    at += static_cast<std::size_t>(d.count) + 1;
    out[at++] = 'E';
    out[at++] = d.exponent < 0 ? '-' : '+';
    return put(out, at, integer_text(d.exponent < 0 ? -d.exponent : d.exponent).view());
}

std::size_t put_magnitude(char* out, std::size_t at, float magnitude) {
    if (magnitude == 0.0f) return put(out, at, "0.");
    const ShortestDigits d = shortest_digits(magnitude);
    if (d.exponent < smallest_plain_exponent || d.exponent > largest_plain_exponent) {
        return put_with_exponent(out, at, d);
    }
    if (d.exponent < 0) return put_fraction_only(out, at, d);
    return put_plain(out, at, d);
}

// NaN whatever its sign and payload; the infinities carry their sign.
std::size_t put_not_finite(float value, char* out) {
    if (std::isnan(value)) return put(out, 0, "NaN");
    return put(out, 0, value > 0 ? "+Inf" : "-Inf");
}

}  // namespace

// The most negative value is rendered from its magnitude as an unsigned number.
std::size_t format_free_integer(std::int32_t value, char* out) {
    return put(out, 0, integer_text(value).view());
}

// A set sign bit shows as "-", negative zero included.
std::size_t format_free_real(float value, char* out) {
    if (!std::isfinite(value)) [[unlikely]]
        return put_not_finite(value, out);
    std::size_t at = 0;
    if (std::signbit(value)) out[at++] = '-';
    return put_magnitude(out, at, std::fabs(value));
}

std::string render_free_integer(std::int32_t value) {
    char text[free_text_room];
    return std::string(text, format_free_integer(value, text));
}

std::string render_free_real(float value) {
    char text[free_text_room];
    return std::string(text, format_free_real(value, text));
}

}  // namespace fluxcal
