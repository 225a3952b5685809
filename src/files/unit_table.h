// SPDX-License-Identifier: BSD-3-Clause
// The table of connected units. A unit number not in it is not connected. Each thread has a
// table of its own, so a run sees only its own units and needs no lock (run_place.h says why).
//
// The table is a fixed row of slots, so that the floating-point signal's report can walk it at
// any moment: a slot's connection pointer is the only thing a walk reads, and it is set only
// once the connection is complete and cleared before the connection is taken apart. Nothing in
// the table allocates or frees while it changes.
#pragma once

#include <cstddef>
#include <memory>

#include "files/connection.h"

namespace fluxcal {

// A run holds at most the three standard streams and one file at a time, and names eight
// units in all; eight slots also let every one of them be connected at once.
inline constexpr std::size_t unit_slot_count = 8;

// The connection of a unit, or null when the unit is not connected.
Connection* find_unit(UnitNumber unit);

// True while a slot is free for one more connection.
bool unit_table_has_room();

// Enters a complete connection; one the unit still has is released. A unit not connected yet
// needs a free slot.
Connection& connect_unit(std::unique_ptr<Connection> connection);

// Takes the unit's connection out of the table; null when the unit is not connected.
std::unique_ptr<Connection> disconnect_unit(UnitNumber unit);

// Some connected unit's connection, or null when none is connected.
Connection* any_connected_unit();

// The connection in a slot, or null for a free slot: a walk over every connected unit goes
// through the slots 0 to unit_slot_count - 1.
Connection* connection_in_slot(std::size_t slot);

// Connects standard input, output and error as units 5, 6 and 0.
void preconnect_standard_streams();

// Inside a report: writes out every buffered byte and closes the descriptors, ignoring every
// failure. Releases no memory and leaves the table as it is, so it is safe where an allocation
// or a change of the table may have been interrupted, and the step locus may still name a
// connection afterwards.
void close_all_units_quietly();

// Forgets every byte the connections hold that is not written yet.
void drop_unwritten_output();

// After close_all_units_quietly, for a caller that goes on in the same process: every connection
// taken out of the table and released. The standard streams' descriptors stay open.
void release_all_units();

}  // namespace fluxcal
