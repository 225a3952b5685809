// SPDX-License-Identifier: BSD-3-Clause
// Putting the current value into an item's storage.
#pragma once

#include <cstddef>

#include "textin/read_state.h"

namespace fluxcal {

// A text value is cut to the item's length or padded with blanks up to it; a null value
// stores nothing.
void store_value(const ReadState& state, void* item, std::size_t length);

}  // namespace fluxcal
