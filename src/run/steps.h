// SPDX-License-Identifier: BSD-3-Clause
// The steps of the run, each tagged with its statement number so that a failing step is named
// in the error report. Every step either succeeds or ends the run. The frame's own steps (open,
// close, rewind, stop) come from files/frame_steps.h.
#pragma once

#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "files/connection.h"
#include "files/frame_steps.h"
#include "files/step_connection.h"
#include "files/step_locus.h"
#include "textin/read_step.h"
#include "textout/free_format.h"
#include "textout/output_item.h"

namespace fluxcal {

void free_write_step(int statement, StepUnit unit, std::initializer_list<OutputItem> items);
// A line of reals only: a list of reals alone is taken here, without items that ask their kind.
template <typename Real>
requires std::is_same_v<Real, float>
void free_write_step(int statement, StepUnit unit, std::initializer_list<Real> values) {
    set_step_locus(source_name, statement);
    write_free_reals(unit, values);
    end_step();
}
void edited_write_step(int statement, StepUnit unit, std::string_view layout,
                       std::initializer_list<OutputItem> items);

// One read step taking its items in list order from the next record on. A step of reals only
// (every point and grid record) takes them without asking each item's kind.
template <typename... Items>
void read_step(int statement, StepUnit unit, Items&... items) {
    set_step_locus(source_name, statement);
    if constexpr ((std::is_same_v<Items, float> && ...)) {
        float* const reals[] = {&items...};
        read_real_step(unit, reals, sizeof...(Items));
    } else {
        begin_read_step(unit);
        (read_item(items), ...);
        end_read_step();
    }
    end_step();
}

}  // namespace fluxcal
