// SPDX-License-Identifier: BSD-3-Clause
// Decimal conversion against the C library's correctly rounding strtof, bit for bit, on texts of
// the form the reader hands over: an optional sign, digits with at most one point, and an
// optional exponent of "e", a sign and digits. The bytes are folded into that form.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "in_process_run.h"
#include "textin/decimal_to_binary32.h"

namespace {

// Keeps the digits, the first point and the first exponent letter of the bytes, in order; a
// sign counts only at the start of the text or right after the "e".
std::string reader_form(const std::uint8_t* data, std::size_t size) {
    std::string text;
    std::size_t at = 0;
    if (at < size && (data[at] == '+' || data[at] == '-')) text += static_cast<char>(data[at++]);
    bool point = false;
    for (; at < size; ++at) {
        const char c = static_cast<char>(data[at]);
        if (c >= '0' && c <= '9') {
            text += c;
        } else if (c == '.' && !point) {
            text += c;
            point = true;
        } else if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
            break;
        }
    }
    if (at == size) return text;
    text += 'e';
    ++at;
    text += at < size && data[at] == '-' ? '-' : '+';
    const std::size_t exponent_start = text.size();
    for (; at < size; ++at)
        if (data[at] >= '0' && data[at] <= '9') text += static_cast<char>(data[at]);
    if (text.size() == exponent_start) text += '0';
    return text;
}

bool has_digit(const std::string& text) {
    const std::size_t exponent = text.find('e');
    return text.substr(0, exponent).find_first_of("0123456789") != std::string::npos;
}

std::string hex(std::uint32_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", bits);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = reader_form(data, size);
    // A text without a digit is zero with its sign; strtof does not take such a text.
    const float expected = has_digit(text) ? std::strtof(text.c_str(), nullptr)
                                           : (text.rfind('-', 0) == 0 ? -0.0f : 0.0f);
    const float got = fluxcal::decimal_to_binary32(text);
    const auto want = std::bit_cast<std::uint32_t>(expected);
    const auto have = std::bit_cast<std::uint32_t>(got);
    if (want != have)
        fluxcal::fuzzing::fail("\"" + text + "\" gives " + hex(have) + ", strtof " + hex(want));
    return 0;
}
