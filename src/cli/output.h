// SPDX-License-Identifier: BSD-3-Clause
// Writing the batch's own lines.
#pragma once

#include <string_view>

namespace fluxcal::cli {

// Writes all of the text, repeating after a partial write; what the descriptor refuses is dropped.
void write_text(int descriptor, std::string_view text);

}  // namespace fluxcal::cli
