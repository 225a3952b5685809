// SPDX-License-Identifier: BSD-3-Clause
// Integers as text, formed on the stack: the reports and the writers use these where no
// allocation may happen.
#pragma once

#include <cstdint>
#include <string_view>

namespace fluxcal {

// Room for the text of any 64-bit number, sign included.
struct NumberText {
    char digits[24];
    int length;
    std::string_view view() const { return {digits, static_cast<std::size_t>(length)}; }
};

// The value in decimal, with a leading minus sign when negative.
NumberText integer_text(std::int64_t value);

// The value in hexadecimal with upper-case digits and no leading zeros.
NumberText upper_hex_text(std::uint32_t value);

}  // namespace fluxcal
