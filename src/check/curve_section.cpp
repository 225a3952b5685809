// SPDX-License-Identifier: BSD-3-Clause
// The response curve's section of the check: statements 38 to 46.
#include <cerrno>
#include <cstring>
#include "check/record_text.h"
#include "check/run_steps.h"

#include "check/sections.h"
#include "files/error_kind.h"

namespace fluxcal::check {

namespace {

// The run picks the pair of grid points around a wavelength by position alone, taking the grid
// as 5 apart from window_low; stored wavelengths off that grid make the pair a wrong one.
void check_grid(Findings& findings, const ResponseCurve& curve) {
    for (int i = 1; i <= curve_points; ++i) {
        const float expected = window_low + 5.0f * static_cast<float>(i - 1);
        if (curve.curve_wavelength[i] == expected) continue;
        findings.warn(
            "curve-off-grid",
            "the curve is not on the grid 400, 405, ..., 730: grid point " + std::to_string(i) +
                " lies at " + real_text(curve.curve_wavelength[i]) + ", not at " +
                real_text(expected) +
                "; the run picks the two grid points around a wavelength by that grid alone");
        return;
    }
    findings.fact("grid: 67 points at 400, 405, ..., 730");
}

// The records a step's values stand in.
int records_holding_values(const InputReading& reading, const StepEntry& entry) {
    int records = 0;
    std::int64_t last = 0;
    for (const ValueText& value : step_values(reading.log(), entry)) {
        if (value.place.record != last) ++records;
        last = value.place.record;
    }
    return records;
}

// Record 1 gives four values, then each grid point its own record; anything else moves values
// to where the run does not expect them.
void check_records(Findings& findings, const InputReading& reading) {
    const StepEntry* entries = reading.log().entries();  // 38, 39, 41, then the 67 grid points
    const StepEntry* grid = entries + 3;
    if (records_holding_values(reading, entries[1]) > 1) {
        findings.warn("curve-first-record-short",
                      "the first record holds fewer than four values: curve_scale and "
                      "curve_factor are taken from the records after it");
    }
    for (int k = 0; k < curve_points; ++k) {
        const int records = records_holding_values(reading, grid[k]);
        if (records <= 1) continue;
        findings.warn("grid-point-on-several-records",
                      "the curve is not 67 records of two values: grid point " +
                          std::to_string(grid[k].index) + " takes its values from " +
                          std::to_string(records) + " records");
        break;
    }
    if (reading.log().goes_on) {
        findings.warn("curve-longer-than-67-records",
                      "the curve is not 67 records: the file goes on after the record of grid "
                      "point 67, and what follows is never read");
    }
    warn_decimal_commas(findings, reading, entries + 1, entries + 2);
    warn_decimal_commas(findings, reading, grid, grid + curve_points);
}

}  // namespace

CurveFacts check_curve(Findings& findings, const ControlSettings& control) {
    const std::string_view name = control.response_file_name.view();
    findings.heading("Response curve " + in_double_quotes(trimmed(name)));
    findings.about_file(trimmed(name));
    CurveFacts facts;
    const InputReading reading(findings, name, 38, 39,
                               [name](StepLog& log) { read_curve_file(log, name); });
    if (reading.forecast().state == FileState::pipe) {
        // The curve is read twice over, and a pipe cannot be wound back.
        findings.fail(failure_code(41, static_cast<int>(ErrorKind::operating_system)), 41, 0,
                      std::strerror(ESPIPE));
    }
    if (!reading.was_read() || reading.report_failure(findings)) return facts;
    const ResponseCurve& curve = reading.log().curve;
    facts = {true, curve.curve_scale == -1.0f, curve.curve_scale, curve.curve_factor};
    findings.fact("first record: curve_scale " + real_text(curve.curve_scale) + ", curve_factor " +
                  real_text(curve.curve_factor));
    findings.fact("the terminal line will read " +
                  in_double_quotes(
                      free_line({real_text(curve.first_response), real_text(curve.curve_scale)})));
    if (facts.switch_applies) {
        facts.curve_scale = 1.0f;
        findings.fact(
            "curve_scale is -1, the switch value: curve_scale and sigma are both "
            "taken as 1");
    } else {
        findings.fact("the switch value does not apply (curve_scale is not -1)");
    }
    check_grid(findings, curve);
    check_records(findings, reading);
    return facts;
}

}  // namespace fluxcal::check
