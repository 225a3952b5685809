// SPDX-License-Identifier: BSD-3-Clause
#include "cli/check/run_steps.h"

#include <cstdint>

#include "files/unit_table.h"
#include "run/steps.h"

namespace fluxcal::cli {

namespace {

std::int64_t position_of(UnitNumber unit) {
    const Connection* connection = find_unit(unit);
    return connection == nullptr ? 0 : connection->channel.logical_position;
}

// The entry is made before the step, so that a step that ends the child is on record; its end
// is set only once the step has succeeded. False when the log has no room left.
template <typename... Items>
bool logged_read(ReadingLog& log, int statement, std::int32_t index, UnitNumber unit,
                 Items&... items) {
    StepEntry* entry = log.begin_step(statement, index, position_of(unit));
    if (entry == nullptr) return false;
    read_step(statement, unit, items...);
    entry->end = position_of(unit);
    return true;
}

bool logged_point(ReadingLog& log, int statement, std::int32_t index, UnitNumber unit) {
    StepEntry* entry = log.begin_step(statement, index, position_of(unit));
    if (entry == nullptr) return false;
    read_step(statement, unit, entry->values[0], entry->values[1]);
    entry->end = position_of(unit);
    return true;
}

// Open and rewind steps take no bytes; their end marks only that they succeeded.
void logged_open(ReadingLog& log, int statement, UnitNumber unit, std::string_view name) {
    StepEntry* entry = log.begin_step(statement, 0, 0);
    open_step(statement, unit, name);
    if (entry != nullptr) entry->end = 0;
}

void logged_rewind(ReadingLog& log, int statement, UnitNumber unit) {
    StepEntry* entry = log.begin_step(statement, 0, position_of(unit));
    rewind_step(statement, unit);
    if (entry != nullptr) entry->end = 0;
}

}  // namespace

void read_control_settings(ReadingLog& log) {
    ControlSettings& control = log.control;
    logged_open(log, 27, control_unit, "fluxcal.in");
    logged_read(log, 29, 0, control_unit, control.response_file_name);
    logged_read(log, 30, 0, control_unit, control.spectrum_file_name);
    logged_read(log, 31, 0, control_unit, control.sigma);
    logged_read(log, 32, 0, control_unit, control.output_file_name);
    logged_read(log, 33, 0, control_unit, control.divisor);
    close_step(36, control_unit);
}

void read_curve_file(ReadingLog& log, std::string_view name) {
    ResponseCurve& curve = log.curve;
    logged_open(log, 38, curve_unit, name);
    logged_read(log, 39, 0, curve_unit, curve.first_response, curve.first_response,
                curve.curve_scale, curve.curve_factor);
    logged_rewind(log, 41, curve_unit);
    for (int i = 1; i <= curve_points; ++i) {
        if (!logged_point(log, 43, i, curve_unit)) return;
        curve.curve_wavelength[i] = log.last()->values[0];
        curve.curve_response[i] = log.last()->values[1];
    }
    close_step(46, curve_unit);
}

void read_spectrum_file(ReadingLog& log, std::string_view name) {
    SpectrumHeader& h = log.header;
    logged_open(log, 56, spectrum_unit, name);
    logged_read(log, 61, 0, spectrum_unit, h.point_count, h.header_text_1, h.header_text_2,
                h.label_1, h.value_1, h.label_2, h.value_2, h.label_3, h.value_3, h.header_text_3);
    // Past the header's count the steps go on, to count the point records the file holds; the
    // first one that fails (at the latest the end of the file) ends the child.
    for (std::int64_t j = 1; j <= INT32_MAX; ++j) {
        if (!logged_point(log, 67, static_cast<std::int32_t>(j), spectrum_unit)) return;
    }
}

void probe_output_file(ReadingLog& log, int open_statement, int write_statement, UnitNumber unit,
                       std::string_view name) {
    logged_open(log, open_statement, unit, name);
    StepEntry* entry = log.begin_step(write_statement, 0, 0);
    set_step_locus(source_name, write_statement);
    connection_for_step(unit, StepDirection::write);
    end_step();
    if (entry != nullptr) entry->end = 0;
}

}  // namespace fluxcal::cli
