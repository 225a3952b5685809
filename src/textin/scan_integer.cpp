// SPDX-License-Identifier: BSD-3-Clause
#include <cstdint>

#include "textin/read_messages.h"
#include "textin/value_scan.h"

namespace fluxcal {

namespace {

constexpr std::int64_t largest_integer = 2147483647;

enum class IntegerState { sign, digits, after_repeat, signed_digits, done };

// The magnitude is built left to right and checked at every digit, so any number of leading
// zeros passes and an overflow is found however long the digits run.
std::int32_t integer_value(const ReadState& state, bool negative) {
    std::int64_t magnitude = 0;
    for (const char digit : state.saved_string) {
        magnitude = magnitude * 10 + (digit - '0');
        if (magnitude > largest_integer) fail_item(integer_overflow_format, state.item_number);
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// One character in one state. Only unsigned digits can turn out to be a repeat count, and
// every other character that no state allows is a syntax error.
IntegerState next_integer_state(IntegerState at, int c, CharStream& in, ReadState& state,
                                bool& negative) {
    const bool may_end = at == IntegerState::digits || at == IntegerState::signed_digits;
    if (is_digit(c)) {
        state.saved_string.push_back(static_cast<char>(c));
        in.take_digits(state.saved_string);
        return at == IntegerState::digits ? IntegerState::digits : IntegerState::signed_digits;
    }
    if (at == IntegerState::digits && c == '*') {
        take_repeat_count(state);
        return IntegerState::after_repeat;
    }
    if (at == IntegerState::after_repeat && is_sign(c)) {
        negative = c == '-';
        return IntegerState::sign;
    }
    if (may_end && is_terminator(c)) {
        in.give_back(c);
        return IntegerState::done;
    }
    fail_item(bad_integer_format, state.item_number);
}

}  // namespace

ScanResult scan_integer(CharStream& in, ReadState& state) {
    state.saved_string.clear();
    bool negative = false;
    const int first = in.get();
    if (opens_null_value(first)) return null_repeated_value(in, state, first);
    if (first == end_of_file_mark) fail_end_of_file();
    IntegerState at = IntegerState::digits;
    if (is_sign(first)) {
        negative = first == '-';
        at = IntegerState::sign;
    } else if (is_digit(first)) {
        state.saved_string.push_back(static_cast<char>(first));
    } else {
        fail_item(bad_integer_format, state.item_number);
    }
    while (at != IntegerState::done) {
        const int c = in.get();
        if (at == IntegerState::after_repeat && is_terminator(c)) {
            return null_repeated_value(in, state, c);
        }
        at = next_integer_state(at, c, in, state, negative);
    }
    state.integer = integer_value(state, negative);
    state.saved_type = ValueKind::integer;
    return ScanResult::value;
}

}  // namespace fluxcal
