// The unbuffered error stream: each piece of a report goes to descriptor 2 in one write call as
// soon as it is formed. Nothing here allocates, so a report can be made with memory exhausted or
// from the floating-point signal handler.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace fluxcal {

// Hands the parts to the system as one piece; what the stream cannot take is dropped.
void write_error_piece(std::initializer_list<std::string_view> parts);

// Room for the text of any 64-bit number, sign included.
struct NumberText {
    char digits[24];
    int length;
    std::string_view view() const { return {digits, static_cast<std::size_t>(length)}; }
};

NumberText decimal_text(std::int64_t value);
NumberText upper_hex_text(std::uint32_t value);

}  // namespace fluxcal
