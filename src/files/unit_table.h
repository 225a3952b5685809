// The table of connected units. A unit number not in it is not connected.
#pragma once

#include <map>
#include <memory>

#include "files/connection.h"

namespace fluxcal {

using UnitTable = std::map<UnitNumber, std::unique_ptr<Connection>>;

// Read-only view of the table; connections change only through connect_unit and
// disconnect_unit, which keep the lookup cache right.
const UnitTable& unit_table();

// The connection of a unit, or null when the unit is not connected.
Connection* find_unit(UnitNumber unit);

Connection& connect_unit(std::unique_ptr<Connection> connection);

// Takes the unit's connection out of the table; null when the unit is not connected.
std::unique_ptr<Connection> disconnect_unit(UnitNumber unit);

// Connects standard input, output and error as units 5, 6 and 0.
void preconnect_standard_streams();

// Inside a report: writes out every buffered byte and closes the descriptors, ignoring every
// failure. Releases no memory, so it is safe where an allocation may have been interrupted, and
// the step locus may still name a connection afterwards.
void close_all_units_quietly();

}  // namespace fluxcal
