// SPDX-License-Identifier: BSD-3-Clause
#include "files/frame_steps.h"

#include "files/run_start.h"
#include "files/unit_operations.h"

namespace fluxcal {

// Each step here puts its statement number in place before the operation that may fail, and
// reaches end_step only when that operation returns. stop_step has no end_step because stop does
// not come back.
void open_step(int statement, UnitNumber unit, std::string_view name, MissingFile missing,
               FileRole role) {
    set_step_locus(source_name, statement);
    open_unit(unit, name, missing, role);
    end_step();
}

void close_step(int statement, UnitNumber unit) {
    set_step_locus(source_name, statement);
    close_unit(unit);
    end_step();
}

void rewind_step(int statement, UnitNumber unit) {
    set_step_locus(source_name, statement);
    rewind_unit(unit);
    end_step();
}

void stop_step(int statement) {
    set_step_locus(source_name, statement);
    stop();
}

}  // namespace fluxcal
