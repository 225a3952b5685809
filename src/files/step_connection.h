// Finding the connection a read or write step works on.
#pragma once

#include "files/connection.h"

namespace fluxcal {

enum class StepDirection { read, write };

// The unit's connection, made the step locus's current connection before its access mode is
// checked against the direction of the step.
Connection& connection_for_step(UnitNumber unit, StepDirection direction);

// The default unit: standard input for a read step, standard output for a write step.
Connection& connection_for_default_unit(StepDirection direction);

}  // namespace fluxcal
