// SPDX-License-Identifier: BSD-3-Clause
// The steps of a run that the frame carries out by itself: open, close and rewind of a unit,
// and the final stop. Each sets the step locus for its statement number, so that a failing
// step is named in the report, and clears it when it succeeds.
#pragma once

#include <string_view>

#include "files/connection.h"
#include "files/step_locus.h"
#include "files/unit_operations.h"

namespace fluxcal {

// The name every report gives the run's source.
inline constexpr const char* source_name = "fluxcal";

void open_step(int statement, UnitNumber unit, std::string_view name,
               MissingFile missing = MissingFile::create, FileRole role = FileRole::input);
void close_step(int statement, UnitNumber unit);
void rewind_step(int statement, UnitNumber unit);
[[noreturn]] void stop_step(int statement);

}  // namespace fluxcal
