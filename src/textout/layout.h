// SPDX-License-Identifier: BSD-3-Clause
// Layout strings: their parsed form and the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fluxcal {

enum class LayoutCodeKind {
    integer_field,   // Iw, Iw.m
    text_field,      // Aw, A
    exponent_field,  // Ew.d
    fixed_field,     // Fw.d
    position_move,   // nX, X
    literal,         // 'text' or "text"
    group,           // ( ... )
};

struct LayoutCode {
    LayoutCodeKind kind = LayoutCodeKind::literal;
    std::int64_t repeat = 1;
    std::optional<std::int64_t> width;   // w; the count n of a position move; absent for A alone
    std::optional<std::int64_t> digits;  // d, or m of an integer field when written
    std::string text;                    // a literal's characters, doubled delimiters reduced
    std::vector<LayoutCode> group;
};

struct ParsedLayout {
    std::vector<LayoutCode> codes;
    std::size_t reversion_index = 0;   // the last group of the top-level list, else its start
    std::size_t closing_position = 0;  // where the outer list's ")" stands in the string
};

struct LayoutError {
    std::string message;
    std::size_t position;  // of the character where parsing failed; the length at its end
};

struct LayoutParse {
    ParsedLayout layout;
    std::optional<LayoutError> error;
};

bool takes_item(LayoutCodeKind kind);

// Whether any code of the list, inside its groups included, takes an item.
bool takes_any_item(const std::vector<LayoutCode>& codes);

LayoutParse parse_layout(std::string_view layout);

// The message, the layout text around the failure and a caret under it, on three lines.
std::string layout_error_display(std::string_view layout, const LayoutError& error);

// The run error of a failed layout, with that display as its message.
[[noreturn]] void raise_layout_error(std::string_view layout, const LayoutError& error);

}  // namespace fluxcal
