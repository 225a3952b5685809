// SPDX-License-Identifier: BSD-3-Clause
// What one read step knows between its items: where it is in the list and the current value.
#pragma once

#include <cstdint>
#include <string>

#include "textin/read_step.h"

namespace fluxcal {

enum class ValueKind { null, integer, real, text };

struct ReadState {
    int item_number = 0;          // position of the current item in the step's list, from 1
    bool input_complete = false;  // a slash was read: the remaining items keep their values
    int repeat_count = 0;         // further items that take the current value
    ValueKind saved_type = ValueKind::null;
    std::int32_t integer = 0;
    std::uint32_t real_bits = 0;  // kept as bits so that a signalling not-a-number stays as read
    std::string saved_string;     // digits, a real's text, or a text value

    // A new step keeps the string's storage but nothing of its content.
    void reset() {
        item_number = 0;
        input_complete = false;
        repeat_count = 0;
        saved_type = ValueKind::null;
        saved_string.clear();
    }
};

// Whether a scan found a value, or only a null one.
enum class ScanResult { value, null_value };

constexpr ValueKind value_kind_of(ItemKind kind) {
    switch (kind) {
        case ItemKind::integer:
            return ValueKind::integer;
        case ItemKind::real:
            return ValueKind::real;
        case ItemKind::text:
            break;
    }
    return ValueKind::text;
}

}  // namespace fluxcal
