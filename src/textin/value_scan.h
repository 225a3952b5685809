// SPDX-License-Identifier: BSD-3-Clause
// Scanning one value of a read step from the character stream, by the kind of its item. Each
// scan starts at the value's first character and leaves the character that ended it unread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textin/char_stream.h"
#include "textin/read_state.h"

namespace fluxcal {

ScanResult scan_integer(CharStream& in, ReadState& state);
ScanResult scan_real(CharStream& in, ReadState& state);

// A real (an optional sign, digits with at most one point, an optional exponent in any of its
// written forms) at the start of the text that a terminator or the text's end closes: its value
// and its length. False for anything else (a repeat count, a word, a character the syntax
// refuses), which only scan_real's character states can take.
bool plain_real_at(std::string_view text, float& value, std::size_t& length);

// The same for a text that may run on past the record it starts in, as the window holds it: a
// line feed closes the real, and a real that the text's end cuts off is not taken.
bool plain_real_in_line(std::string_view text, float& value, std::size_t& length);
ScanResult scan_text(CharStream& in, ReadState& state);

// The word after its first letter ("i" or "n", either case): the binary32 of infinity or of a
// not-a-number, with the sign written before it.
std::uint32_t scan_word(CharStream& in, int first_letter, bool negative, int item_number);

// The digits collected so far are a repeat count: sets repeat_count and clears the digits.
void take_repeat_count(ReadState& state);

// A repeat count with nothing after it: a null value for every item the count covers.
ScanResult null_repeated_value(CharStream& in, ReadState& state, int terminator);

}  // namespace fluxcal
