// SPDX-License-Identifier: BSD-3-Clause
#include "files/step_connection.h"

#include "files/run_error.h"
#include "files/step_locus.h"
#include "files/unit_table.h"

namespace fluxcal {

namespace {

// The default unit: standard input for a read step, standard output for a write step.
UnitNumber unit_number_for_step(StepUnit unit, StepDirection direction) {
    // Only the marker's flag selects a standard stream; an explicit unit 0 is returned as 0.
    if (!unit.is_default()) return unit.number();
    return direction == StepDirection::read ? standard_input_unit : standard_output_unit;
}

}  // namespace

Connection& connection_for_step(StepUnit unit, StepDirection direction) {
    Connection* connection = find_unit(unit_number_for_step(unit, direction));
    if (connection == nullptr) raise_run_error(ErrorKind::bad_unit);
    // Set ahead of the access checks so that their reports can name the unit and its file. A
    // bad_unit report cannot, because no connection was found.
    set_current_connection(*connection);
    // A connection that is neither write_only nor read_only passes both this check and the next.
    if (direction == StepDirection::read && connection->access == AccessMode::write_only) {
        raise_run_error(ErrorKind::wrong_access_mode, "Cannot read from file opened for WRITE");
    }
    if (direction == StepDirection::write && connection->access == AccessMode::read_only) {
        raise_run_error(ErrorKind::wrong_access_mode, "Cannot write to file opened for READ");
    }
    return *connection;
}

}  // namespace fluxcal
