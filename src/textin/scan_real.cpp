// SPDX-License-Identifier: BSD-3-Clause
#include <cstring>

#include "textin/decimal_to_binary32.h"
#include "textin/read_messages.h"
#include "textin/value_scan.h"

namespace fluxcal {

namespace {

enum class RealState {
    leading_digits,  // digits only so far: may still be a repeat count
    after_repeat,
    mantissa,
    exponent_first_digit,
    exponent_digits,
    done,
    null_value,
};

// Collects the real's text in the form the conversion takes: exponent letters become "e", and
// an exponent always carries its sign.
class RealScanner {
  public:
    RealScanner(CharStream& in, ReadState& state) : in_(in), state_(state) {}

    RealState start_after_sign_or_point(int c);
    RealState step(RealState at, int c);

  private:
    RealState leading_digit(int c);
    RealState after_repeat(int c);
    RealState mantissa(int c);
    RealState exponent_letter();
    RealState exponent_digit(RealState at, int c);
    RealState end_value(int c) {
        in_.give_back(c);
        return RealState::done;
    }
    RealState sign_as_exponent(int sign) {
        collect('e');
        collect(sign);
        return RealState::exponent_first_digit;
    }
    void collect(int c) { state_.saved_string.push_back(static_cast<char>(c)); }
    // A digit and the run of digits after it go in at once.
    void collect_digits(int c) {
        collect(c);
        in_.take_digits(state_.saved_string);
    }
    [[noreturn]] void fail() { fail_item(bad_real_format, state_.item_number); }

    CharStream& in_;
    ReadState& state_;
    bool point_ = false;
};

RealState RealScanner::start_after_sign_or_point(int c) {
    if (c == '.') {
        collect(c);
        point_ = true;
        return RealState::mantissa;
    }
    if (!is_digit(c)) {
        collect(c);
        return RealState::mantissa;
    }
    collect_digits(c);
    return RealState::leading_digits;
}

RealState RealScanner::step(RealState at, int c) {
    switch (at) {
        case RealState::leading_digits:
            return leading_digit(c);
        case RealState::after_repeat:
            return after_repeat(c);
        case RealState::mantissa:
            return mantissa(c);
        case RealState::exponent_first_digit:
        case RealState::exponent_digits:
            return exponent_digit(at, c);
        case RealState::done:
        case RealState::null_value:
            break;
    }
    return at;
}

RealState RealScanner::leading_digit(int c) {
    if (is_digit(c)) {
        collect_digits(c);
        return RealState::leading_digits;
    }
    if (c == '*') {
        take_repeat_count(state_);
        return RealState::after_repeat;
    }
    return mantissa(c);
}

// A word cannot follow a repeat count: its letters reach the mantissa and fail there.
RealState RealScanner::after_repeat(int c) {
    if (is_terminator(c)) {
        null_repeated_value(in_, state_, c);
        return RealState::null_value;
    }
    if (is_sign(c)) {
        collect(c);
        return RealState::mantissa;
    }
    in_.give_back(c);
    return RealState::mantissa;
}

RealState RealScanner::mantissa(int c) {
    if (is_digit(c)) {
        collect_digits(c);
        return RealState::mantissa;
    }
    if (c == '.') {
        if (point_) fail();
        point_ = true;
        collect(c);
        return RealState::mantissa;
    }
    if (is_exponent_letter(c)) return exponent_letter();
    if (is_sign(c)) return sign_as_exponent(c);
    if (is_terminator(c)) return end_value(c);
    fail();
}

// The exponent's sign is taken when written and supplied otherwise.
RealState RealScanner::exponent_letter() {
    collect('e');
    int c = in_.get();
    if (is_sign(c)) {
        collect(c);
        c = in_.get();
    } else {
        collect('+');
    }
    return exponent_digit(RealState::exponent_first_digit, c);
}

RealState RealScanner::exponent_digit(RealState at, int c) {
    if (is_digit(c)) {
        collect_digits(c);
        return RealState::exponent_digits;
    }
    if (at == RealState::exponent_digits && is_terminator(c)) return end_value(c);
    fail();
}

ScanResult store_real(ReadState& state, float value) {
    std::memcpy(&state.real_bits, &value, sizeof value);
    state.saved_type = ValueKind::real;
    return ScanResult::value;
}

// A real at the start of the record's rest that a terminator or the record's end closes passes
// the scanner's states unchanged, to the same value. Anything else (a repeat count, a word, a
// character the states refuse, an empty rest) is left to the states.
bool closes_real(const RealText& text, std::string_view rest) {
    if (text.end == rest.data()) return false;
    return text.end == rest.data() + rest.size() ||
           is_terminator(static_cast<unsigned char>(*text.end));
}

ScanResult store_conversion(ReadState& state, std::string_view text) {
    return store_real(state, decimal_to_binary32(text));
}

ScanResult scan_word_value(CharStream& in, ReadState& state, int letter, bool negative) {
    state.real_bits = scan_word(in, letter, negative, state.item_number);
    state.saved_type = ValueKind::real;
    return ScanResult::value;
}

// Everything the one pass cannot close goes through the states character by character. Kept
// out of line, so that the one-pass path saves none of the registers it needs.
[[gnu::noinline]] ScanResult scan_real_by_states(CharStream& in, ReadState& state) {
    state.saved_string.clear();
    const int first = in.get();
    if (opens_null_value(first)) return null_repeated_value(in, state, first);
    if (first == end_of_file_mark) fail_end_of_file();
    if (is_word_letter(first)) return scan_word_value(in, state, first, false);
    RealScanner scanner(in, state);
    if (is_sign(first)) {
        const int next = in.get();
        if (is_word_letter(next)) return scan_word_value(in, state, next, first == '-');
        in.give_back(next);
    } else if (!is_digit(first) && first != '.') {
        fail_item(bad_real_format, state.item_number);
    }
    RealState at = scanner.start_after_sign_or_point(first);
    while (at != RealState::done && at != RealState::null_value)
        at = scanner.step(at, in.get());
    if (at == RealState::null_value) return ScanResult::null_value;
    return store_conversion(state, state.saved_string);
}

}  // namespace

// A real at the start of the text that a terminator or the text's end closes, scanned and valued
// in one pass.
bool plain_real_at(std::string_view text, float& value, std::size_t& length) {
    const RealText real = scan_real_text(text.data(), text.data() + text.size());
    if (!closes_real(real, text)) return false;
    length = static_cast<std::size_t>(real.end - text.data());
    value = binary32_of(real);
    return true;
}

// Where the text runs on past its record, a line feed closes the real as the record's end does;
// the end of the text closes nothing, since the real may go on beyond it.
bool plain_real_in_line(std::string_view text, float& value, std::size_t& length) {
    const RealText real = scan_real_text(text.data(), text.data() + text.size());
    if (real.end == text.data() || real.end == text.data() + text.size()) return false;
    if (*real.end != '\n' && !is_terminator(static_cast<unsigned char>(*real.end))) return false;
    length = static_cast<std::size_t>(real.end - text.data());
    value = binary32_of(real);
    return true;
}

// The states see only what the one pass cannot close.
ScanResult scan_real(CharStream& in, ReadState& state) {
    float value = 0;
    std::size_t length = 0;
    if (plain_real_at(in.rest_of_record(), value, length)) {
        in.advance(length);
        return store_real(state, value);
    }
    return scan_real_by_states(in, state);
}

}  // namespace fluxcal
