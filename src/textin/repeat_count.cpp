// SPDX-License-Identifier: BSD-3-Clause
#include "textin/read_messages.h"
#include "textin/value_scan.h"

namespace fluxcal {

namespace {
constexpr int largest_repeat_count = 200000000;
}

// Read left to right, so that an overflow is found however many digits follow.
void take_repeat_count(ReadState& state) {
    int count = 0;
    for (const char digit : state.saved_string) {
        const int next = count * 10 + (digit - '0');
        if (next > largest_repeat_count) fail_item(repeat_overflow_format, state.item_number);
        count = next;
    }
    if (count == 0) fail_item(zero_repeat_format, state.item_number);
    state.repeat_count = count;
    state.saved_string.clear();
}

ScanResult null_repeated_value(CharStream& in, ReadState& state, int terminator) {
    in.give_back(terminator);
    state.saved_type = ValueKind::null;
    return ScanResult::null_value;
}

}  // namespace fluxcal
