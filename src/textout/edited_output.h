// SPDX-License-Identifier: BSD-3-Clause
// Edited output: one line rendered under a layout string.
#pragma once

#include <initializer_list>
#include <string_view>

#include "files/step_connection.h"
#include "textout/output_item.h"

namespace fluxcal {

// One write step of one line; the layout is the text between its outer parentheses included.
void write_edited_line(StepUnit unit, std::string_view layout,
                       std::initializer_list<OutputItem> items);

}  // namespace fluxcal
