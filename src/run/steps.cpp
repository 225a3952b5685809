// SPDX-License-Identifier: BSD-3-Clause
#include "run/steps.h"

#include "textout/edited_output.h"
#include "textout/free_format.h"

namespace fluxcal {

// Takes statement, unit and items as given; unlike the template of this name, it compares none of
// them with the step table.
void free_write_step(int statement, StepUnit unit, std::initializer_list<OutputItem> items) {
    set_step_locus(source_name, statement);
    write_free_line(unit, items);
    end_step();
}

// The layout too is passed on as given, with no row looked up.
void edited_write_step(int statement, StepUnit unit, std::string_view layout,
                       std::initializer_list<OutputItem> items) {
    set_step_locus(source_name, statement);
    write_edited_line(unit, layout, items);
    end_step();
}

}  // namespace fluxcal
