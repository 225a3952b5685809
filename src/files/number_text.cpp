// SPDX-License-Identifier: BSD-3-Clause
#include "files/number_text.h"

namespace fluxcal {

namespace {

// Writes the digits of the magnitude in the given base, most significant first.
template <unsigned base>
void append_digits(NumberText& text, std::uint64_t magnitude) {
    static constexpr char digit_chars[] = "0123456789ABCDEF";
    static_assert(base >= 2 && base < sizeof digit_chars);
    char reversed[sizeof text.digits];
    int count = 0;
    do {
        reversed[count++] = digit_chars[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    while (count > 0)
        text.digits[text.length++] = reversed[--count];
}

}  // namespace

NumberText integer_text(std::int64_t value) {
    NumberText text{};
    if (value < 0) text.digits[text.length++] = '-';
    // The magnitude as unsigned, so that the most negative value needs no negation overflow.
    append_digits<10>(text, value < 0 ? ~static_cast<std::uint64_t>(value) + 1
                                      : static_cast<std::uint64_t>(value));
    return text;
}

NumberText upper_hex_text(std::uint32_t value) {
    NumberText text{};
    append_digits<16>(text, value);
    return text;
}

}  // namespace fluxcal
