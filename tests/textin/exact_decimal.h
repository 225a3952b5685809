// SPDX-License-Identifier: BSD-3-Clause
// Exact decimal texts of binary32 midpoints by integer arithmetic on decimal digit strings, for
// checking ties and the values just beside them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace fluxcal::testing {

// Digits of a natural number, most significant first, multiplied in place by a small factor.
inline void multiply_digits(std::string& digits, int factor) {
    int carry = 0;
    for (auto at = digits.rbegin(); at != digits.rend(); ++at) {
        const int product = (*at - '0') * factor + carry;
        *at = static_cast<char>('0' + product % 10);
        carry = product / 10;
    }
    while (carry > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
        carry /= 10;
    }
}

// odd x 2^power written exactly: an integer when power >= 0, otherwise odd x 5^-power with the
// point -power digits from the right.
inline std::string exact_binary_text(std::uint64_t odd, int power) {
    std::string digits = std::to_string(odd);
    if (power >= 0) {
        for (int i = 0; i < power; ++i)
            multiply_digits(digits, 2);
        return digits;
    }
    const std::size_t places = static_cast<std::size_t>(-power);
    for (std::size_t i = 0; i < places; ++i)
        multiply_digits(digits, 5);
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    digits.insert(digits.size() - places, ".");
    return digits;
}

// The exact value halfway between the positive finite binary32 of these bits and the next one up
// (for the largest finite value, the overflow midpoint 2^128 - 2^103).
inline std::string midpoint_text(std::uint32_t bits) {
    const std::uint32_t field = bits >> 23;
    const std::uint64_t fraction = bits & 0x7FFFFFu;
    const std::uint64_t significand = field == 0 ? fraction : (fraction | 0x800000u);
    const int power = field == 0 ? -149 : static_cast<int>(field) - 150;
    // (2 significand + 1) x 2^(power - 1)
    return exact_binary_text(2 * significand + 1, power - 1);
}

// A text just above the exact value of the text: a final 1 after the given count of zeros.
inline std::string just_above(std::string text, std::size_t zeros) {
    if (text.find('.') == std::string::npos) text += '.';
    return text + std::string(zeros, '0') + "1";
}

// A text just below it: one less in the last digit, then the given count of nines.
inline std::string just_below(std::string text, std::size_t nines) {
    for (auto at = text.rbegin(); at != text.rend(); ++at) {
        if (*at == '.') continue;
        if (*at != '0') {
            --*at;
            break;
        }
        *at = '9';
    }
    if (text.find('.') == std::string::npos) text += '.';
    return text + std::string(nines, '9');
}

// Of two neighbours, the one a tie goes to: the even bit pattern has the even significand.
inline std::uint32_t even_neighbour(std::uint32_t bits) {
    return (bits & 1u) == 0 ? bits : bits + 1;
}

}  // namespace fluxcal::testing
