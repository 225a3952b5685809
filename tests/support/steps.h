// SPDX-License-Identifier: BSD-3-Clause
// Steps of a run as the correction run takes them, for driving the frame in tests; the open,
// close, rewind and stop steps are the frame's own.
#pragma once

#include <string>
#include <string_view>

#include "files/connection.h"
#include "files/frame_steps.h"

namespace fluxcal::testing {

// Name text as a control file's entry gives it: padded with blanks to its declared length.
std::string name_entry(std::string_view name, std::size_t declared_length = 45);

// One write step of one finished line; unit 6 stands for the default unit.
void write_step(int statement, UnitNumber unit, std::string_view line);
// A read step's access to the file: all bytes up to the end of the file.
std::string read_all_step(int statement, UnitNumber unit);
// The number of units connected: the slots of the unit table that hold a connection.
std::size_t connected_unit_count();

// The run's final step, with its statement number.
[[noreturn]] inline void stop_step() {
    fluxcal::stop_step(101);
}

}  // namespace fluxcal::testing
