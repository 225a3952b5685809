// SPDX-License-Identifier: BSD-3-Clause
// The parts of one directory's check: each input file read as a run reads it, its failure taken
// back in this process, then looked at section by section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/findings.h"
#include "check/open_forecast.h"
#include "check/step_log.h"
#include "files/run_failure.h"
#include "run/run_state.h"

namespace fluxcal::check {

// How a reading ended: the failure the run would report, or none.
using Failure = std::optional<RunFailure>;

// Takes the steps in this process: a failing step comes back here instead of ending it. Every
// unit the steps connected is released afterwards, none written.
Failure take_steps(StepLog& log, const std::function<void(StepLog&)>& steps);

// One input file as the check read it.
class InputReading {
  public:
    // Reads the file named as a run names it with the given steps. A file that the run's open
    // would create, a named pipe or a device is not read: the findings say why.
    InputReading(Findings& findings, std::string_view name, int open_statement,
                 int first_read_statement, const std::function<void(StepLog&)>& steps);

    bool was_read() const { return read_; }
    const FileForecast& forecast() const { return forecast_; }
    const StepLog& log() const { return log_; }

    // The step that ended the reading by failing, or null.
    const StepEntry* failed_step() const;
    // The message of the report the run would make.
    std::string message() const;

    // The record of the last value a step took; the place of the value it failed at.
    Place record_of(const StepEntry& entry) const;

    // Names the failing step in the findings, with a decimal comma near it if there is one; or
    // says that the reading ended without one. False when there was nothing to say.
    bool report_failure(Findings& findings) const;

  private:
    FileForecast forecast_;
    bool read_ = false;
    StepLog log_;
    Failure failure_;
};

// The bytes the descriptor gives up to its end or its first failure, a read that a signal
// interrupted being repeated.
std::string read_to_end(int descriptor);

// Which items of the read step of the statement take a number, in list order.
std::vector<bool> numeric_items(int statement);

// Warns about a decimal comma in the text of a step; true when there was one.
bool warn_decimal_comma(Findings& findings, const InputReading& reading, const StepEntry& entry,
                        bool step_failed, int more = 0);

// The stable code of a failure of the error kind the run would report at the statement.
std::string_view failure_code(int statement, int kind);

// One warning for the first of the steps that took a decimal comma, counting the others.
void warn_decimal_commas(Findings& findings, const InputReading& reading, const StepEntry* first,
                         const StepEntry* last);

// The shortest text of a real, as the run writes it.
std::string real_text(float value);

// An integer as a free-format line writes it, without the line's leading blank.
std::string integer_item_text(std::int32_t value);

// A free-format line of the items' texts: a blank before each.
std::string free_line(std::initializer_list<std::string> items);

// What the curve section found out for the sections after it.
struct CurveFacts {
    bool read = false;
    bool switch_applies = false;
    float curve_scale = 0.0f;
    float curve_factor = 0.0f;
};

// Statements 27 to 36: the settings, or nothing when the run would not get past them.
std::optional<ControlSettings> check_control(Findings& findings);

// Statements 38 to 46.
CurveFacts check_curve(Findings& findings, const ControlSettings& control);

// The four scale values every calibrated value goes through, after the switch value.
void check_scales(Findings& findings, const ControlSettings& control, const CurveFacts& curve);

// Statements 56 to 77, and the scan of the points.
void check_spectrum(Findings& findings, const ControlSettings& control);

// Statements 79 to 97, as far as they can be foreseen without writing; and outputs that are
// also inputs.
void check_outputs(Findings& findings, const ControlSettings& control);

}  // namespace fluxcal::check
