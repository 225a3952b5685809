#include "files/step_connection.h"

#include "files/run_error.h"
#include "files/step_locus.h"
#include "files/unit_table.h"

namespace fluxcal {

Connection& connection_for_step(StepUnit unit, StepDirection direction) {
    if (unit.is_default()) return connection_for_default_unit(direction);
    Connection* connection = find_unit(unit.number());
    if (connection == nullptr) raise_run_error(ErrorKind::bad_unit);
    set_current_connection(*connection);
    if (direction == StepDirection::read && connection->access == AccessMode::write_only) {
        raise_run_error(ErrorKind::wrong_access_mode, "Cannot read from file opened for WRITE");
    }
    if (direction == StepDirection::write && connection->access == AccessMode::read_only) {
        raise_run_error(ErrorKind::wrong_access_mode, "Cannot write to file opened for READ");
    }
    return *connection;
}

Connection& connection_for_default_unit(StepDirection direction) {
    return connection_for_step(
        StepUnit(direction == StepDirection::read ? standard_input_unit : standard_output_unit),
        direction);
}

}  // namespace fluxcal
