#include "textin/read_step.h"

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

}  // namespace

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
