// SPDX-License-Identifier: BSD-3-Clause
#include "check/run_steps.h"

#include <cstdint>

#include "files/error_kind.h"
#include "files/run_failure.h"
#include "files/unit_table.h"
#include "run/steps.h"

namespace fluxcal::check {

namespace {

std::int64_t position_of(UnitNumber unit) {
    const Connection* connection = find_unit(unit);
    return connection == nullptr ? 0 : connection->channel.logical_position;
}

// The entry is made before the step, so that a step that fails is on record; its end is set
// only once the step has succeeded. Each step is the run's own, held to its row of the step
// table by the compiler.
template <int Statement, typename... Items>
void logged_read(StepLog& log, std::int32_t index, Items&... items) {
    constexpr UnitNumber unit = run_step(Statement).unit;
    StepEntry& entry = log.begin_step(Statement, index, position_of(unit));
    read_step<Statement>(items...);
    entry.end = position_of(unit);
}

template <int Statement>
void logged_point(StepLog& log, std::int32_t index) {
    constexpr UnitNumber unit = run_step(Statement).unit;
    StepEntry& entry = log.begin_step(Statement, index, position_of(unit));
    read_step<Statement>(entry.values[0], entry.values[1]);
    entry.end = position_of(unit);
}

// Open and rewind steps take no bytes; their end marks only that they succeeded. An open never
// creates a file: one that went missing since it was looked at fails the step instead.
template <int Statement>
void logged_open(StepLog& log, std::string_view name) {
    StepEntry& entry = log.begin_step(Statement, 0, 0);
    open_step<Statement>(name, MissingFile::fail);
    entry.end = 0;
}

template <int Statement>
void logged_rewind(StepLog& log) {
    StepEntry& entry = log.begin_step(Statement, 0, position_of(run_step(Statement).unit));
    rewind_step<Statement>();
    entry.end = 0;
}

// The check a write step makes before any data moves, without the write.
template <int Statement>
void logged_write_access(StepLog& log) {
    static_assert(run_step(Statement).kind == StepKind::write_free ||
                  run_step(Statement).kind == StepKind::write_edited);
    StepEntry& entry = log.begin_step(Statement, 0, 0);
    set_step_locus(source_name, Statement);
    connection_for_step(run_step(Statement).unit, StepDirection::write);
    end_step();
    entry.end = 0;
}

// One more point step past the run's last one, which the run never takes: whether the file goes
// on with a value (a number or not). The step leaves nothing in the log; when it fails, the
// failure stays here, with every unit released already.
template <int Statement>
bool value_follows(StepLog& log, std::int32_t index, bool& units_released) {
    const std::size_t steps = log.steps.size();
    const std::size_t values = log.values.size();
    bool follows = true;
    units_released = false;
    try {
        logged_point<Statement>(log, index + 1);
    } catch (const RunFailed& failed) {
        units_released = true;
        follows = failed.failure().kind != static_cast<int>(ErrorKind::end_of_file);
    }
    log.steps.resize(steps);
    log.values.resize(values);
    return follows;
}

}  // namespace

void read_control_settings(StepLog& log) {
    ControlSettings& control = log.control;
    logged_open<27>(log, "fluxcal.in");
    logged_read<29>(log, 0, control.response_file_name);
    logged_read<30>(log, 0, control.spectrum_file_name);
    logged_read<31>(log, 0, control.sigma);
    logged_read<32>(log, 0, control.output_file_name);
    logged_read<33>(log, 0, control.divisor);
    close_step<36>();
}

void read_curve_file(StepLog& log, std::string_view name) {
    ResponseCurve& curve = log.curve;
    logged_open<38>(log, name);
    logged_read<39>(log, 0, curve.first_response, curve.first_response, curve.curve_scale,
                    curve.curve_factor);
    logged_rewind<41>(log);
    for (int i = 1; i <= curve_points; ++i) {
        logged_point<43>(log, i);
        curve.curve_wavelength[i] = log.last()->values[0];
        curve.curve_response[i] = log.last()->values[1];
    }
    bool released = false;
    log.goes_on = value_follows<43>(log, curve_points, released);
    if (!released) close_step<46>();
}

void read_spectrum_file(StepLog& log, std::string_view name) {
    SpectrumHeader& h = log.header;
    logged_open<56>(log, name);
    logged_read<61>(log, 0, h.point_count, h.header_text_1, h.header_text_2, h.label_1, h.value_1,
                    h.label_2, h.value_2, h.label_3, h.value_3, h.header_text_3);
    // Past the header's count the steps go on, to count the point records the file holds, until
    // one fails: at the latest at the end of the file.
    for (std::int64_t j = 1; j <= INT32_MAX; ++j)
        logged_point<67>(log, static_cast<std::int32_t>(j));
}

void probe_output_file(StepLog& log, std::string_view name) {
    logged_open<79>(log, name);
    logged_write_access<81>(log);
}

void probe_extrema_file(StepLog& log) {
    logged_open<95>(log, "minimum.out");
    logged_write_access<96>(log);
}

}  // namespace fluxcal::check
