#include "support/steps.h"

#include "files/record_io.h"
#include "files/run_start.h"
#include "files/step_connection.h"
#include "files/step_locus.h"
#include "files/unit_operations.h"

namespace fluxcal::testing {

std::string name_entry(std::string_view name, std::size_t declared_length) {
    std::string entry(name.substr(0, declared_length));
    entry.resize(declared_length, ' ');
    return entry;
}

void open_step(int statement, UnitNumber unit, std::string_view name) {
    set_step_locus("fluxcal", statement);
    open_unit(unit, name);
    end_step();
}

void close_step(int statement, UnitNumber unit) {
    set_step_locus("fluxcal", statement);
    close_unit(unit);
    end_step();
}

void rewind_step(int statement, UnitNumber unit) {
    set_step_locus("fluxcal", statement);
    rewind_unit(unit);
    end_step();
}

void write_step(int statement, UnitNumber unit, std::string_view line) {
    set_step_locus("fluxcal", statement);
    Connection& connection = unit == standard_output_unit
                                 ? connection_for_default_unit(StepDirection::write)
                                 : connection_for_step(unit, StepDirection::write);
    put_record(connection, line);
    end_write_step(connection);
    end_step();
}

std::string read_all_step(int statement, UnitNumber unit) {
    set_step_locus("fluxcal", statement);
    Connection& connection = connection_for_step(unit, StepDirection::read);
    std::string text;
    for (std::string_view bytes = read_bytes(connection); !bytes.empty();
         bytes = read_bytes(connection)) {
        text.append(bytes);
        take_bytes(connection, bytes.size());
    }
    end_step();
    return text;
}

void stop_step() {
    set_step_locus("fluxcal", 101);
    stop();
}

}  // namespace fluxcal::testing
