// SPDX-License-Identifier: BSD-3-Clause
// A free-format read step: begin_read_step, one read_step_item per item in list order, then
// end_read_step. Every failure raises a run error; nothing returns an error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/step_connection.h"
#include "textin/fixed_text.h"

namespace fluxcal {

enum class ItemKind { integer, real, text };

// Starts the step on the unit (its connection becomes the step locus's current connection) and
// moves to the unit's next record.
void begin_read_step(StepUnit unit);

// Takes the next item's value: item is 4 bytes (std::int32_t or float) for an integer or a
// real, length bytes for a text item. A null value leaves the item as it was.
void read_step_item(ItemKind kind, void* item, std::size_t length);

// The items of a step that are all reals, in list order, their kind known at the call: each
// value that stands within the current record as a plain real goes straight into its item; from
// the first that does not, read_step_item takes the rest. The same values and the same position
// either way.
void read_real_items(float* const items[], std::size_t count);

// A whole read step of reals only, from begin_read_step to end_read_step: the same values, the
// same position and the same failures as read_step_item for each item. A record that the window
// holds whole and that shows every value as a plain real is taken at once.
void read_real_step(StepUnit unit, float* const items[], std::size_t count);

// Drops the rest of the current record: the next step on the unit starts at the next record.
void end_read_step();

inline void read_item(std::int32_t& item) {
    read_step_item(ItemKind::integer, &item, 4);
}
inline void read_item(float& item) {
    read_step_item(ItemKind::real, &item, 4);
}
template <std::size_t Length>
void read_item(FixedText<Length>& item) {
    read_step_item(ItemKind::text, item.chars, Length);
}

}  // namespace fluxcal
