// SPDX-License-Identifier: BSD-3-Clause
#include "files/binary32.h"
#include "textin/read_messages.h"
#include "textin/value_scan.h"

namespace fluxcal {

namespace {

// The payload a not-a-number gets when none is written.
constexpr std::uint32_t default_nan_payload = 0xEA46B;

int lower_case(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// The letters must follow in order, in either case; the first that differs fails the word.
void expect_letters(CharStream& in, const char* letters, const char* format, int item_number) {
    for (; *letters != '\0'; ++letters) {
        if (lower_case(in.get()) != *letters) fail_item(format, item_number);
    }
}

int hex_digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    const int lower = lower_case(c);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// Hexadecimal digits up to ")": each shifts the 32-bit payload left by four, losing its top.
std::uint32_t scan_payload(CharStream& in, int item_number) {
    std::uint32_t payload = 0;
    for (int c = in.get(); c != ')'; c = in.get()) {
        const int digit = hex_digit_value(c);
        if (digit < 0) fail_item(bad_nan_format, item_number);
        payload = (payload << 4) | static_cast<std::uint32_t>(digit);
    }
    return payload;
}

std::uint32_t scan_infinity(CharStream& in, int item_number) {
    expect_letters(in, "nf", bad_infinity_format, item_number);
    const int c = in.get();
    if (lower_case(c) == 'i') {
        expect_letters(in, "nity", bad_infinity_format, item_number);
    } else {
        in.give_back(c);
    }
    return binary32_infinity_bits;
}

// A payload whose low 23 bits are all zero would make an infinity of the not-a-number; it gives
// the quiet not-a-number instead.
std::uint32_t scan_not_a_number(CharStream& in, int item_number) {
    expect_letters(in, "an", bad_nan_format, item_number);
    const int c = in.get();
    std::uint32_t payload = default_nan_payload;
    if (c == '(') {
        payload = scan_payload(in, item_number);
    } else {
        in.give_back(c);
    }
    const std::uint32_t fraction = payload & binary32_fraction_mask;
    return fraction == 0 ? binary32_quiet_nan_bits : binary32_infinity_bits | fraction;
}

}  // namespace

std::uint32_t scan_word(CharStream& in, int first_letter, bool negative, int item_number) {
    const std::uint32_t sign = negative ? binary32_sign_bit : 0;
    if (lower_case(first_letter) == 'i') return sign | scan_infinity(in, item_number);
    return sign | scan_not_a_number(in, item_number);
}

}  // namespace fluxcal
