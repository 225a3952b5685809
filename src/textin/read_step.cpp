// SPDX-License-Identifier: BSD-3-Clause
#include "textin/read_step.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "files/character_words.h"
#include "files/record_io.h"
#include "files/run_error.h"
#include "textin/read_messages.h"
#include "textin/read_observer.h"
#include "textin/read_state.h"
#include "textin/store_value.h"
#include "textin/value_scan.h"

namespace fluxcal {

namespace {

// One read step is active at a time in a run, so one set of state serves all its steps; each
// thread has its own, as every run's state is (files/run_place.h).
thread_local ReadState state;
thread_local CharStream in;

// Before every item but the first: one comma with any whitespace around it separates values.
// Returns false when a slash ends the step's input instead.
bool pass_separator() {
    int c = in.skip_whitespace();
    if (c == ',') {
        c = in.skip_whitespace();
    } else if (c == '/') {
        state.input_complete = true;
        return false;
    }
    in.give_back(c);
    return true;
}

// The first item's search goes through any number of blank records.
void find_first_value() {
    const int c = in.skip_whitespace();
    if (c == end_of_file_mark) fail_end_of_file();
    in.give_back(c);
}

ScanResult scan_value(ItemKind kind) {
    switch (kind) {
        case ItemKind::integer:
            return scan_integer(in, state);
        case ItemKind::real:
            return scan_real(in, state);
        case ItemKind::text:
            break;
    }
    return scan_text(in, state);
}

// An item covered by the repeat count takes the current value again without reading.
void take_repeated_value(ItemKind kind, void* item, std::size_t length) {
    if (state.saved_type != ValueKind::null && state.saved_type != value_kind_of(kind)) {
        fail_wrong_type(state.saved_type, value_kind_of(kind), state.item_number);
    }
    store_value(state, item, length);
    --state.repeat_count;
}

// The bytes from p on up to end past the blanks that start them, eight at a time while eight
// remain: the columns of a data file are mostly aligned with runs of blanks.
[[gnu::always_inline]] inline const char* skip_blank_run(const char* p, const char* end) {
    constexpr std::uint64_t eight_blanks = 0x2020202020202020u;
    while (end - p >= 8) {
        // The lowest byte that differs from a blank is the first one in the text.
        if (const std::uint64_t other = load_eight_characters(p) ^ eight_blanks; other != 0)
            return p + std::countr_zero(other) / 8;
        p += 8;
    }
    return p;
}

// The bytes from p on up to end past any blanks, tabs and carriage returns among them and, for
// any item but the first, past one comma among them: where the item's value starts.
[[gnu::always_inline]] inline const char* skip_separator(const char* p, const char* end,
                                                         bool after_item) {
    const auto skip_blanks = [end](const char* at) {
        at = skip_blank_run(at, end);
        while (at != end && is_whitespace(static_cast<unsigned char>(*at)))
            ++at;
        return at;
    };
    p = skip_blanks(p);
    if (after_item && p != end && *p == ',') p = skip_blanks(p + 1);
    return p;
}

[[gnu::always_inline]] inline std::size_t skip_separator(std::string_view text, bool after_item) {
    return static_cast<std::size_t>(
        skip_separator(text.data(), text.data() + text.size(), after_item) - text.data());
}

// The next item as a plain real of the current record, with the separator before it: what
// read_step_item would take and store, and false with nothing taken where it would do more
// (cross into the next record, meet a null value, a slash, a repeat count or any other text).
bool take_plain_real(float& item) {
    if (state.repeat_count > 0 || state.input_complete) return false;
    const std::string_view rest = in.rest_of_record();
    const std::size_t at = skip_separator(rest, state.item_number > 0);
    if (at == rest.size()) return false;
    float value = 0;
    std::size_t length = 0;
    if (!plain_real_at(rest.substr(at), value, length)) return false;
    in.advance(at + length);
    ++state.item_number;
    std::memcpy(&state.real_bits, &value, sizeof value);
    state.saved_type = ValueKind::real;
    item = value;
    return true;
}

// A step of reals whose every value stands as a plain real in the next record, which the window
// holds whole with its line feed: the values go straight into the items and the record is
// taken, with neither the state nor the stream touched, since nothing of either outlives a step.
// The window's bytes are scanned as they stand, a line feed closing the record's last value.
// False otherwise; the items stored by then are those the general path stores first, with the
// same values, and the unit has not moved. Every record the window can hold is within the
// record length limit, or the general path is taken, which checks it.
[[gnu::flatten]] bool take_reals_from_window(Connection& connection, float* const items[],
                                             std::size_t count) {
    const Channel& channel = connection.channel;
    if (channel.dirty_count != 0 || connection.record_limit < channel.buffer_size) return false;
    const std::string_view window = unread_window(channel);
    const char* at = window.data();
    const char* const end = at + window.size();
    for (std::size_t i = 0; i < count; ++i) {
        // No real starts at a line feed or at the window's end: the scan then takes nothing.
        at = skip_separator(at, end, i > 0);
        std::size_t length = 0;
        if (!plain_real_in_line({at, static_cast<std::size_t>(end - at)}, *items[i], length)) {
            return false;
        }
        at += length;
    }
    const std::size_t extent = record_extent(window, static_cast<std::size_t>(at - window.data()));
    if (extent == 0) return false;
    take_bytes(connection, extent);
    return true;
}

// Kept out of line, so that the step that takes its record from the window saves none of the
// registers this needs.
[[gnu::noinline]] void read_real_step_by_items(Connection& connection, float* const items[],
                                               std::size_t count) {
    if (read_observer != nullptr) read_observer->step_begins(connection.channel.logical_position);
    state.reset();
    in.start(connection);
    read_real_items(items, count);
    end_read_step();
}

// The unit of a read step, which must not stand at its end already.
Connection& connection_to_read(StepUnit unit) {
    Connection& connection = connection_for_step(unit, StepDirection::read);
    if (connection.end_of_file == EndOfFile::at_end) {
        connection.end_of_file = EndOfFile::past_end;
        fail_end_of_file();
    }
    return connection;
}

}  // namespace

void read_real_items(float* const items[], std::size_t count) {
    std::size_t i = 0;
    // An observer is told every value, which only read_step_item tells.
    if (read_observer == nullptr) {
        while (i < count && take_plain_real(*items[i]))
            ++i;
    }
    for (; i < count; ++i)
        read_step_item(ItemKind::real, items[i], sizeof(float));
}

void read_real_step(StepUnit unit, float* const items[], std::size_t count) {
    Connection& connection = connection_to_read(unit);
    // An observer is told every value, which only the item-by-item path tells.
    if (read_observer == nullptr && take_reals_from_window(connection, items, count)) [[likely]]
        return;
    read_real_step_by_items(connection, items, count);
}

void begin_read_step(StepUnit unit) {
    Connection& connection = connection_to_read(unit);
    if (read_observer != nullptr) read_observer->step_begins(connection.channel.logical_position);
    state.reset();
    in.start(connection);
}

void read_step_item(ItemKind kind, void* item, std::size_t length) {
    ++state.item_number;
    if (state.input_complete) return;
    const bool first_item = state.item_number == 1;
    if (!first_item && state.repeat_count > 0) {
        take_repeated_value(kind, item, length);
        return;
    }
    if (first_item) {
        find_first_value();
    } else if (!pass_separator()) {
        return;
    }
    state.repeat_count = 1;
    if (read_observer != nullptr) [[unlikely]] {
        read_observer->value_begins(state.item_number, in.column());
    }
    const bool stored = scan_value(kind) == ScanResult::value;
    if (stored) store_value(state, item, length);
    --state.repeat_count;
    if (read_observer != nullptr) [[unlikely]] {
        read_observer->value_ends(state.item_number, in.column(), stored);
    }
}

// Nothing of the record survives: the next step starts at the record after it. The storage of
// an ordinary value is kept for the next step, that of a huge one is given back.
void end_read_step() {
    in.finish();
    if (state.saved_string.capacity() > kept_buffer_capacity)
        std::string().swap(state.saved_string);
}

}  // namespace fluxcal
