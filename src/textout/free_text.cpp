#include "textout/free_text.h"

#include <bit>
#include <cmath>
#include <cstring>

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

std::size_t put_zeros(char* out, std::size_t at, int count) {
    for (int i = 0; i < count; ++i)
        out[at++] = '0';
    return at;
}

// Decimal digits of an unsigned magnitude, most significant first, no leading zeros.
std::size_t put_unsigned(char* out, std::size_t at, std::uint32_t magnitude) {
    char reversed[10];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0)
        out[at++] = reversed[--count];
    return at;
}

// 0.000ddd for exponents below zero: the first digit stands -k places after the point.
std::size_t put_fraction_only(char* out, std::size_t at, const ShortestDigits& d) {
    at = put(out, at, "0.");
    at = put_zeros(out, at, -d.exponent - 1);
    return put(out, at, d.text());
}

// An integral value keeps its trailing point and has nothing after it.
std::size_t put_plain(char* out, std::size_t at, const ShortestDigits& d) {
    const int whole = d.exponent + 1;
    if (d.count > whole) {
        at = put(out, at, d.text().substr(0, static_cast<std::size_t>(whole)));
        out[at++] = '.';
        return put(out, at, d.text().substr(static_cast<std::size_t>(whole)));
    }
    at = put(out, at, d.text());
    at = put_zeros(out, at, whole - d.count);
    out[at++] = '.';
    return at;
}

// d.dddE+k, the exponent without leading zeros; a single digit keeps its point ("1.E+7").
std::size_t put_with_exponent(char* out, std::size_t at, const ShortestDigits& d) {
    out[at++] = d.digits[0];
    out[at++] = '.';
    at = put(out, at, d.text().substr(1));
    out[at++] = 'E';
    out[at++] = d.exponent < 0 ? '-' : '+';
    return put_unsigned(out, at,
                        static_cast<std::uint32_t>(d.exponent < 0 ? -d.exponent : d.exponent));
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

}  // namespace

// The most negative value is rendered from its magnitude as an unsigned number.
std::size_t format_free_integer(std::int32_t value, char* out) {
    std::size_t at = 0;
    auto magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        out[at++] = '-';
        magnitude = 0u - magnitude;
    }
    return put_unsigned(out, at, magnitude);
}

// NaN whatever its sign; otherwise a set sign bit shows as "-", negative zero included.
std::size_t format_free_real(float value, char* out) {
    if (std::isnan(value)) return put(out, 0, "NaN");
    if (std::isinf(value)) return put(out, 0, value > 0 ? "+Inf" : "-Inf");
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
