#include "textin/read_step.h"

#include <cstring>

#include "files/run_error.h"
#include "textin/read_messages.h"
#include "textin/read_state.h"
#include "textin/store_value.h"
#include "textin/value_scan.h"

namespace fluxcal {

namespace {

// One read step is active at a time, so one set of state serves them all.
ReadState state;
CharStream in;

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

// Blanks, tabs and carriage returns from at on within the text.
std::size_t skip_blanks(std::string_view text, std::size_t at) {
    while (at < text.size() && is_whitespace(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

// The next item as a plain real of the current record, with the separator before it: what
// read_step_item would take and store, and false with nothing taken where it would do more
// (cross into the next record, meet a null value, a slash, a repeat count or any other text).
bool take_plain_real(float& item) {
    if (state.repeat_count > 0 || state.input_complete) return false;
    const std::string_view rest = in.rest_of_record();
    std::size_t at = skip_blanks(rest, 0);
    if (state.item_number > 0 && at < rest.size() && rest[at] == ',')
        at = skip_blanks(rest, at + 1);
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

}  // namespace

void read_real_items(float* const items[], std::size_t count) {
    std::size_t i = 0;
    while (i < count && take_plain_real(*items[i]))
        ++i;
    for (; i < count; ++i)
        read_step_item(ItemKind::real, items[i], sizeof(float));
}

void begin_read_step(StepUnit unit) {
    Connection& connection = connection_for_step(unit, StepDirection::read);
    if (connection.end_of_file == EndOfFile::at_end) {
        connection.end_of_file = EndOfFile::past_end;
        fail_end_of_file();
    }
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
    if (scan_value(kind) == ScanResult::value) store_value(state, item, length);
    --state.repeat_count;
}

// Nothing of the record survives: the next step starts at the record after it. The storage of
// an ordinary value is kept for the next step, that of a huge one is given back.
void end_read_step() {
    in.finish();
    if (state.saved_string.capacity() > kept_buffer_capacity)
        std::string().swap(state.saved_string);
}

}  // namespace fluxcal
