// SPDX-License-Identifier: BSD-3-Clause
// What the check's reading of an input file leaves behind: the values its read steps stored, one
// entry per step in the order taken, and what the reader told of each value: the record and the
// bytes it stands in. A step that fails comes back to the check as a RunFailed; its entry is then
// the last one, and it has no end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_state.h"

namespace fluxcal::check {

// One value as the reader took it. A value that starts in one record and ends in another (a
// quoted one) has its end in the later record.
struct SeenValue {
    int item_number = 0;
    std::int64_t record = 0;  // the record it starts in, from 1
    std::size_t first = 0;    // its first byte in that record, from 0
    std::int64_t end_record = 0;
    std::size_t end = 0;  // the byte after it in end_record
    bool ended = false;   // its scan finished; false for the value a failing step stopped at
    bool stored = false;  // it went into its item: no null value
};

// One step as the reading took it.
struct StepEntry {
    int statement = 0;
    std::int32_t index = 0;          // the grid point or spectrum point; 0 for the other steps
    std::int64_t start = 0;          // the unit's byte position when the step began
    std::int64_t end = -1;           // the position after the step; -1 when the step did not end
    float values[2] = {0.0f, 0.0f};  // a grid point's or a spectrum point's two reals
    std::size_t first_value = 0;     // its values in the log's seen values
    std::size_t value_count = 0;
};

struct StepLog {
    ControlSettings control;
    ResponseCurve curve;
    SpectrumHeader header;
    std::vector<StepEntry> steps;
    std::vector<SeenValue> values;
    std::vector<std::string> records;  // the records the steps entered, record n at n - 1
    bool goes_on = false;  // the file holds a further value after the records the run reads

    std::size_t count() const { return steps.size(); }
    const StepEntry* entries() const { return steps.data(); }
    const StepEntry* last() const { return steps.empty() ? nullptr : &steps.back(); }

    // The entry of a step about to be taken; valid until the next one begins.
    StepEntry& begin_step(int statement, std::int32_t index, std::int64_t start) {
        StepEntry entry{statement, index, start};
        entry.first_value = values.size();
        return steps.emplace_back(entry);
    }

    // The text of the record, or nothing for a number no step entered.
    std::string_view record(std::int64_t number) const {
        if (number < 1 || static_cast<std::size_t>(number) > records.size()) return {};
        return records[static_cast<std::size_t>(number - 1)];
    }
};

}  // namespace fluxcal::check
