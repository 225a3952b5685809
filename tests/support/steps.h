// Steps of a run as the correction run takes them, for driving the frame in tests.
#pragma once

#include <string>
#include <string_view>

#include "files/connection.h"

namespace fluxcal::testing {

// Name text as a control file's entry gives it: padded with blanks to its declared length.
std::string name_entry(std::string_view name, std::size_t declared_length = 45);

void open_step(int statement, UnitNumber unit, std::string_view name);
void close_step(int statement, UnitNumber unit);
void rewind_step(int statement, UnitNumber unit);
// One write step of one finished line; unit 6 stands for the default unit.
void write_step(int statement, UnitNumber unit, std::string_view line);
// A read step's access to the file: all bytes up to the end of the file.
std::string read_all_step(int statement, UnitNumber unit);
[[noreturn]] void stop_step();

}  // namespace fluxcal::testing
