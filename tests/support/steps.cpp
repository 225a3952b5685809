// SPDX-License-Identifier: BSD-3-Clause
#include "support/steps.h"

#include "files/unit_table.h"

#include "files/record_io.h"
#include "files/step_connection.h"

namespace fluxcal::testing {

// Drives the frame's file steps from tests and counts connected units. A write or read step first
// sets its locus, then obtains the unit's connection, moves the data and ends the step; keep that
// order, so that the statement number is set before the connection is requested.
std::size_t connected_unit_count() {
    std::size_t count = 0;
    for (std::size_t slot = 0; slot < unit_slot_count; ++slot)
        count += connection_in_slot(slot) != nullptr;
    return count;
}

std::string name_entry(std::string_view name, std::size_t declared_length) {
    // Cuts a longer name, then pads a shorter one: with length 4, "abcdef" becomes "abcd" and "ab"
    // gains two blanks.
    std::string entry(name.substr(0, declared_length));
    entry.resize(declared_length, ' ');
    return entry;
}

void write_step(int statement, UnitNumber unit, std::string_view line) {
    set_step_locus(source_name, statement);
    Connection& connection = connection_for_step(
        unit == standard_output_unit ? default_unit : StepUnit(unit), StepDirection::write);
    put_record(connection, line);
    end_write_step(connection);
    end_step();
}

std::string read_all_step(int statement, UnitNumber unit) {
    set_step_locus(source_name, statement);
    Connection& connection = connection_for_step(unit, StepDirection::read);
    std::string text;
    // An empty view ends the loop; each chunk is copied before take_bytes consumes it.
    for (std::string_view bytes = read_bytes(connection); !bytes.empty();
         bytes = read_bytes(connection)) {
        text.append(bytes);
        take_bytes(connection, bytes.size());
    }
    end_step();
    return text;
}

}  // namespace fluxcal::testing
