// SPDX-License-Identifier: BSD-3-Clause
// What a read step consumed, told to an observer as the reader takes it: the records it enters
// and, for each item that takes a value of its own, where in its record the value starts and
// ends, or that the scan failed there. The input check observes a real reading through it. With
// no observer set the reader asks one pointer per step whether to tell anything: the steps of
// reals still take their records straight from the window, and nothing else changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fluxcal {

class ReadObserver {
  public:
    virtual ~ReadObserver() = default;

    // A read step begins on a unit that stands at this byte of its file (0: at its start).
    virtual void step_begins(std::int64_t position) = 0;

    // The step takes the next record of the file: its bytes, without the line end.
    virtual void record_entered(std::string_view record) = 0;

    // The item's value starts at this byte (from 0) of the record entered last. Told before the
    // scan, so that a scan that fails is the last thing told.
    virtual void value_begins(int item_number, std::size_t column) = 0;

    // The item's value ended just before this byte of the record entered last (its length when
    // the value ran to the record's end); stored is false for a null value, which leaves the item
    // as it was.
    virtual void value_ends(int item_number, std::size_t column, bool stored) = 0;
};

// The observer every read step of the thread's run tells, or null for none (the run's case).
inline thread_local ReadObserver* read_observer = nullptr;

}  // namespace fluxcal
