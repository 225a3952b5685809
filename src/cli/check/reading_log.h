// SPDX-License-Identifier: BSD-3-Clause
// What a reading child leaves behind for the check: the values its read steps stored and one
// entry per step, in memory shared with the process that started it. The child may end in the
// middle of any step (a failing step ends the process), so everything is written in place, as it
// happens, and read only after the child has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "run/run_state.h"

namespace fluxcal::cli {

// One step as the child took it.
struct StepEntry {
    int statement = 0;
    std::int32_t index = 0;          // the grid point or spectrum point; 0 for the other steps
    std::int64_t start = 0;          // the unit's byte position when the step began
    std::int64_t end = -1;           // the position after the step; -1 when the step did not end
    float values[2] = {0.0f, 0.0f};  // a grid point's or a spectrum point's two reals
};

struct ReadingLog {
    ControlSettings control;
    ResponseCurve curve;
    SpectrumHeader header;
    bool finished = false;  // the reading went through to its last step
    bool full = false;      // the reading stopped early because no entry was left
    std::size_t count = 0;
    std::size_t capacity = 0;

    // Invariant: entries follow the log in the same mapping, capacity of them.
    StepEntry* entries() { return reinterpret_cast<StepEntry*>(this + 1); }
    const StepEntry* entries() const { return reinterpret_cast<const StepEntry*>(this + 1); }
    const StepEntry* last() const { return count == 0 ? nullptr : &entries()[count - 1]; }

    // The entry of a step about to be taken, or null when the log is full.
    StepEntry* begin_step(int statement, std::int32_t index, std::int64_t start) {
        if (count == capacity) {
            full = true;
            return nullptr;
        }
        return new (&entries()[count++]) StepEntry{statement, index, start};
    }
};
static_assert(sizeof(ReadingLog) % alignof(StepEntry) == 0, "entries follow the log aligned");

}  // namespace fluxcal::cli
