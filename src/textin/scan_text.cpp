// SPDX-License-Identifier: BSD-3-Clause
#include "textin/read_messages.h"
#include "textin/value_scan.h"

namespace fluxcal {

namespace {

enum class TextState { text_digits, after_repeat, unquoted, done, null_value };

void collect(ReadState& state, int c) {
    state.saved_string.push_back(static_cast<char>(c));
}

// Between delimiters every character but the delimiter and the record end is the value's own;
// a doubled delimiter stands for one, and record ends add nothing.
void scan_quoted(CharStream& in, ReadState& state, int delimiter) {
    for (;;) {
        const int c = in.get();
        if (c == end_of_file_mark) fail_end_of_file();
        if (c == end_of_record_mark) continue;
        if (c != delimiter) {
            collect(state, c);
            continue;
        }
        const int next = in.get();
        if (next != delimiter) {
            in.give_back(next);
            return;
        }
        collect(state, delimiter);
    }
}

// Unquoted text runs to the next terminator; digits followed at once by "*" are a repeat count.
TextState next_text_state(TextState at, int c, CharStream& in, ReadState& state) {
    if (is_terminator(c)) {
        if (at == TextState::after_repeat) {
            null_repeated_value(in, state, c);
            return TextState::null_value;
        }
        in.give_back(c);
        return TextState::done;
    }
    if (at == TextState::text_digits && c == '*') {
        take_repeat_count(state);
        return TextState::after_repeat;
    }
    if (at == TextState::after_repeat && is_delimiter(c)) {
        scan_quoted(in, state, c);
        return TextState::done;
    }
    collect(state, c);
    return at == TextState::text_digits && is_digit(c) ? TextState::text_digits
                                                       : TextState::unquoted;
}

}  // namespace

ScanResult scan_text(CharStream& in, ReadState& state) {
    state.saved_string.clear();
    const int first = in.get();
    if (opens_null_value(first)) return null_repeated_value(in, state, first);
    if (first == end_of_file_mark) fail_end_of_file();
    TextState at = TextState::unquoted;
    if (is_delimiter(first)) {
        scan_quoted(in, state, first);
        at = TextState::done;
    } else {
        collect(state, first);
        if (is_digit(first)) at = TextState::text_digits;
    }
    while (at != TextState::done && at != TextState::null_value) {
        at = next_text_state(at, in.get(), in, state);
    }
    if (at == TextState::null_value) return ScanResult::null_value;
    state.saved_type = ValueKind::text;
    return ScanResult::value;
}

}  // namespace fluxcal
