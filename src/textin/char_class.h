// SPDX-License-Identifier: BSD-3-Clause
// The roles characters play in free-format input. A character of the stream is a byte (0 to
// 255) or one of the two marks that are no byte: end of record and end of file.
#pragma once

#include <array>
#include <cstdint>

namespace fluxcal {

inline constexpr int end_of_record_mark = 256;
inline constexpr int end_of_file_mark = 257;
inline constexpr int stream_char_count = 258;

enum CharRole : std::uint8_t {
    role_whitespace = 1 << 0,  // blank, tab, carriage return, end of record
    role_terminator = 1 << 1,  // whitespace, comma, slash, end of file: ends a value unread
    role_digit = 1 << 2,
    role_sign = 1 << 3,
    role_exponent_letter = 1 << 4,  // E, e, D, d
    role_word_letter = 1 << 5,      // I, i, N, n: infinity or not-a-number
};

namespace detail {

constexpr std::array<std::uint8_t, stream_char_count> make_role_table() {
    std::array<std::uint8_t, stream_char_count> table{};
    for (const int c : {int{' '}, int{'\t'}, int{'\r'}, end_of_record_mark}) {
        table[c] = role_whitespace | role_terminator;
    }
    for (const int c : {int{','}, int{'/'}, end_of_file_mark})
        table[c] = role_terminator;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = role_digit;
    for (const int c : {'+', '-'})
        table[c] = role_sign;
    for (const int c : {'E', 'e', 'D', 'd'})
        table[c] = role_exponent_letter;
    for (const int c : {'I', 'i', 'N', 'n'})
        table[c] = role_word_letter;
    return table;
}

inline constexpr std::array<std::uint8_t, stream_char_count> role_table = make_role_table();

}  // namespace detail

constexpr bool has_role(int c, CharRole role) {
    return (detail::role_table[static_cast<std::size_t>(c)] & role) != 0;
}
constexpr bool is_whitespace(int c) {
    return has_role(c, role_whitespace);
}
constexpr bool is_terminator(int c) {
    return has_role(c, role_terminator);
}
constexpr bool is_digit(int c) {
    return has_role(c, role_digit);
}
constexpr bool is_sign(int c) {
    return has_role(c, role_sign);
}
constexpr bool is_exponent_letter(int c) {
    return has_role(c, role_exponent_letter);
}
constexpr bool is_word_letter(int c) {
    return has_role(c, role_word_letter);
}
constexpr bool is_delimiter(int c) {
    return c == '\'' || c == '"';
}
// A value begins null on these: the separator step has already passed what came before.
constexpr bool opens_null_value(int c) {
    return is_whitespace(c) || c == ',' || c == '/';
}

}  // namespace fluxcal
