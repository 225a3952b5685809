// SPDX-License-Identifier: BSD-3-Clause
// Free-format output: the system chooses the form and width of every item.
#pragma once

#include <initializer_list>

#include "files/step_connection.h"
#include "textout/output_item.h"

namespace fluxcal {

// One write step of one line: a blank, the items' texts separated by blanks, a line feed.
void write_free_line(StepUnit unit, std::initializer_list<OutputItem> items);

// The same step for a line of reals only, their kind known at the call: the same bytes, the same
// failures. The line is made straight in the connection's window when the step allows it.
void write_free_reals(StepUnit unit, std::initializer_list<float> values);

}  // namespace fluxcal
