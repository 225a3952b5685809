// The open, rewind and close steps on numbered units. A failure raises a run error.
#pragma once

#include <string_view>

#include "files/connection.h"

namespace fluxcal {

// Opens with status unknown: the named file is created when missing and never truncated here.
// The name is given with its whole declared length; its trailing blanks are not part of the path.
void open_unit(UnitNumber unit, std::string_view name);

// Positions the unit at its first record; pending output reaches the file first.
void rewind_unit(UnitNumber unit);

// Writes out and disconnects the unit; the file stays on disk.
void close_unit(UnitNumber unit);

// Closes every unit, as the normal end of a run does.
void close_all_units();

}  // namespace fluxcal
