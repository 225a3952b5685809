// SPDX-License-Identifier: BSD-3-Clause
// Checks of one binary32 value against independent computations: the C library's strtof and
// printf, std::to_chars' shortest digits, and the exact reference. Each returns an empty string
// when the value passes, else what went wrong.
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "textout/edited_fields.h"
#include "textout/exact_shortest.h"
#include "textout/free_item_text.h"
#include "textout/shortest_digits.h"

namespace fluxcal::testing {

inline std::string hex_bits(float value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", std::bit_cast<std::uint32_t>(value));
    return text;
}

// The digits and exponent of std::to_chars' shortest scientific form.
inline ExactDigits library_shortest(float magnitude) {
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    *end.ptr = '\0';
    ExactDigits result{std::string(1, text[0]), 0};
    const char* at = text + 1;
    if (*at == '.') {
        for (++at; *at != 'e'; ++at)
            result.digits += *at;
    } else {
        for (; *at != 'e'; ++at) {
        }
    }
    result.exponent = std::atoi(at + 1);
    return result;
}

// The text of a magnitude with the given digits, the first standing for 10^k, composed from
// the notation rule alone: plain from 10^-6 to below 10^7, with an exponent beyond.
inline std::string free_real_layout(const std::string& digits, int k) {
    const auto n = static_cast<int>(digits.size());
    if (k >= -6 && k <= -1)
        return "0." + std::string(static_cast<std::size_t>(-k - 1), '0') + digits;
    if (k >= 0 && k <= 6) {
        const auto whole = static_cast<std::size_t>(k + 1);
        if (n > k + 1) return digits.substr(0, whole) + "." + digits.substr(whole);
        return digits + std::string(static_cast<std::size_t>(k + 1 - n), '0') + ".";
    }
    return digits.substr(0, 1) + "." + digits.substr(1) + "E" + (k < 0 ? "-" : "+") +
           std::to_string(k < 0 ? -k : k);
}

// The free-format text reads back to the value; its digits are never more than the library's
// shortest and equal them except where the exact reference finds a tie taken upwards; and the
// whole text is the sign and the layout of those reference digits.
inline std::string check_free_real(float value) {
    const std::string text = render_free_real(value);
    if (std::isnan(value)) return text == "NaN" ? "" : hex_bits(value) + ": NaN as " + text;
    if (std::isinf(value)) {
        return text == (value > 0 ? "+Inf" : "-Inf") ? "" : hex_bits(value) + ": " + text;
    }
    const float back = std::strtof(text.c_str(), nullptr);
    if (std::bit_cast<std::uint32_t>(back) != std::bit_cast<std::uint32_t>(value)) {
        return hex_bits(value) + ": \"" + text + "\" reads back differently";
    }
    const std::string sign = std::signbit(value) ? "-" : "";
    const float magnitude = std::fabs(value);
    if (magnitude == 0.0f) return text == sign + "0." ? "" : hex_bits(value) + ": " + text;
    const ShortestDigits ours = shortest_digits(magnitude);
    const ExactDigits library = library_shortest(magnitude);
    ExactDigits reference = library;
    if (ours.text() != library.digits || ours.exponent != library.exponent) {
        const ExactDigits exact = exact_shortest_digits(magnitude);
        const bool tie_taken_up = ours.text() == exact.digits && ours.exponent == exact.exponent &&
                                  exact.digits.size() == library.digits.size() &&
                                  exact.digits > library.digits &&
                                  exact.exponent == library.exponent;
        if (!tie_taken_up) {
            return hex_bits(value) + ": digits " + std::string(ours.text()) + "e" +
                   std::to_string(ours.exponent) + ", library " + library.digits + "e" +
                   std::to_string(library.exponent) + ", exact " + exact.digits + "e" +
                   std::to_string(exact.exponent);
        }
        reference = exact;
    }
    const std::string expected = sign + free_real_layout(reference.digits, reference.exponent);
    if (text == expected) return "";
    return hex_bits(value) + ": text \"" + text + "\", expected \"" + expected + "\"";
}

inline std::string right_justified(const std::string& text, std::size_t width) {
    if (text.size() >= width) return text;
    return std::string(width - text.size(), ' ') + text;
}

// e12.4 from printf's four significant digits: "0." before them, the exponent one higher.
inline std::string expected_e12_4(float value) {
    if (std::isnan(value)) return right_justified("NaN", 12);
    if (std::isinf(value)) return right_justified(value > 0 ? "+Inf" : "-Inf", 12);
    char text[32];
    std::snprintf(text, sizeof text, "%.3e", static_cast<double>(std::fabs(value)));
    const int exponent = value == 0.0f ? 0 : std::atoi(text + 6) + 1;
    char field[32];
    std::snprintf(field, sizeof field, "%s0.%c%c%c%cE%c%02d", std::signbit(value) ? "-" : "",
                  text[0], text[2], text[3], text[4], exponent < 0 ? '-' : '+', std::abs(exponent));
    return right_justified(field, 12);
}

// f7.4 from printf's four decimals: right-justified when it fits seven characters.
inline std::string expected_f7_4(float value) {
    if (std::isnan(value)) return "    NaN";
    if (std::isinf(value)) return value > 0 ? "   +Inf" : "   -Inf";
    char text[64];
    std::snprintf(text, sizeof text, "%s%.4f", std::signbit(value) ? "-" : "",
                  static_cast<double>(std::fabs(value)));
    const std::string fixed = text;
    return fixed.size() <= 7 ? right_justified(fixed, 7) : "*******";
}

inline std::string check_edited_fields(float value) {
    const std::string e = render_exponent_field(value, 12, 4);
    if (e != expected_e12_4(value)) return hex_bits(value) + ": e12.4 gives \"" + e + "\"";
    const std::string f = render_fixed_field(value, 7, 4);
    if (f != expected_f7_4(value)) return hex_bits(value) + ": f7.4 gives \"" + f + "\"";
    return "";
}

}  // namespace fluxcal::testing
