// SPDX-License-Identifier: BSD-3-Clause
// Free-format reals: the text of every value reads back to the same bits through strtof, has the
// notation its exponent calls for, and carries the shortest, nearest digits: those of the C++
// library's shortest form, except on an exact tie between two candidates, where the library
// rounds to even and the larger is wanted; ties are settled by an exact reference.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "in_process_run.h"
#include "textout/exact_shortest.h"
#include "textout/free_text.h"

namespace {

using fluxcal::fuzzing::fail;

// The digits and the decimal exponent shown by a text in either notation.
struct Shown {
    std::string digits;
    int exponent;
};

Shown digits_of_text(const std::string& magnitude) {
    const std::size_t e = magnitude.find('E');
    const std::string mantissa = magnitude.substr(0, e);
    const std::size_t point = mantissa.find('.');
    if (point == std::string::npos || mantissa.find('.', point + 1) != std::string::npos)
        fail("not one point: " + magnitude);
    std::string digits = mantissa.substr(0, point) + mantissa.substr(point + 1);
    int exponent = static_cast<int>(point) - 1;
    if (e != std::string::npos) {
        if (point != 1 || magnitude.size() < e + 3 ||
            (magnitude[e + 1] != '+' && magnitude[e + 1] != '-') || magnitude[e + 2] == '0')
            fail("exponent notation: " + magnitude);
        exponent = std::atoi(magnitude.c_str() + e + 1);
        if (exponent >= -6 && exponent <= 6)
            fail("exponent notation inside the plain range: " + magnitude);
    }
    const std::size_t first = digits.find_first_not_of('0');
    exponent -= static_cast<int>(first);
    digits = digits.substr(first);
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (e == std::string::npos) {
        if (exponent < -6 || exponent > 6) fail("plain notation outside its range: " + magnitude);
        // An integral value ends at its point; any other has no zero after its last digit.
        if (mantissa.back() == '0') fail("trailing zero: " + magnitude);
    }
    return {digits, exponent};
}

// The library's shortest digits, from its scientific form "d.ddde+XX".
Shown library_shortest(float magnitude) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    const std::string printed(text, result.ptr);
    const std::size_t e = printed.find('e');
    std::string digits = printed.substr(0, 1) + (e > 1 ? printed.substr(2, e - 2) : "");
    return {digits, std::atoi(printed.c_str() + e + 1)};
}

// Whether the value lies exactly halfway between two decimals of count significant digits: its
// exact expansion, which printf gives in full, then has one digit more, and that digit is 5.
bool is_tie(float magnitude, std::size_t count) {
    char text[256];
    std::snprintf(text, sizeof text, "%.150e", static_cast<double>(magnitude));
    std::string digits(text, std::strchr(text, 'e'));
    digits.erase(1, 1);
    while (digits.back() == '0')
        digits.pop_back();
    return digits.size() == count + 1 && digits.back() == '5';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint32_t bits;
    std::memcpy(&bits, data, 4);
    const float value = std::bit_cast<float>(bits);
    char formatted[fluxcal::free_text_room];
    const std::string text(formatted, fluxcal::format_free_real(value, formatted));

    if (std::isnan(value)) {
        if (text != "NaN") fail("NaN as " + text);
        return 0;
    }
    if (std::isinf(value)) {
        if (text != (value > 0 ? "+Inf" : "-Inf")) fail("infinity as " + text);
        return 0;
    }
    const float back = std::strtof(text.c_str(), nullptr);
    if (std::bit_cast<std::uint32_t>(back) != bits) fail(text + " does not read back");
    const bool negative = std::signbit(value);
    if (negative != (text[0] == '-')) fail("sign of " + text);
    const std::string magnitude = text.substr(negative ? 1 : 0);
    if (value == 0.0f) {
        if (magnitude != "0.") fail("zero as " + text);
        return 0;
    }
    const Shown shown = digits_of_text(magnitude);
    const float magnitude_value = std::fabs(value);
    Shown expected = library_shortest(magnitude_value);
    if (is_tie(magnitude_value, expected.digits.size())) {
        const fluxcal::testing::ExactDigits exact =
            fluxcal::testing::exact_shortest_digits(magnitude_value);
        expected = {exact.digits, exact.exponent};
    }
    if (shown.digits != expected.digits || shown.exponent != expected.exponent)
        fail(text + " where the shortest nearest digits are " + expected.digits + "e" +
             std::to_string(expected.exponent));
    return 0;
}
