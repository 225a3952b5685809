// SPDX-License-Identifier: BSD-3-Clause
// The correction run: from the control file to the extrema file, then the stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/unit_operations.h"
#include "run/run_state.h"

namespace fluxcal {

// Runs every step in order; ends the process (status 0 at the stop, or a run error's report).
[[noreturn]] void run_correction();

// The parts of the run, each made of the run's own steps with their statement numbers, for a
// caller that takes them one at a time. A failing step raises a run error as in the run; only a
// FailuresToCaller scope (files/run_failure.h) brings it back to the caller. A name is given as
// the path to open, trailing blanks not part of it.

// The five settings from the control file of that name (statements 27 to 36).
void read_control_file(std::string_view name, ControlSettings& control,
                       MissingFile missing = MissingFile::create);

// Whether the response curve's read writes the terminal line on standard output (statement 40).
enum class TerminalLine { write, leave_out };

// The response curve file read twice over, as the run reads it (statements 38 to 46).
void read_response_curve(std::string_view name, ResponseCurve& curve,
                         TerminalLine terminal_line = TerminalLine::write,
                         MissingFile missing = MissingFile::create);

// A curve_scale of exactly -1.0 sets curve_scale and sigma to 1.0; anything else changes nothing.
void apply_switch_value(float& curve_scale, float& sigma);

// The spectrum's header and points, each point scanned as it is read (statements 56 to 77).
void read_spectrum(std::string_view name, Spectrum& spectrum,
                   MissingFile missing = MissingFile::create);

// The calibrated spectrum file: the header line with the count and sigma, then one data line
// per pair of wavelength and calibrated value (statements 79 to 94).
void write_calibrated_lines(std::string_view name, const SpectrumHeader& header,
                            std::int32_t data_line_count, float sigma, const float* wavelength,
                            const float* calibrated_value, std::size_t count);

// The extrema file's one line from the scan's extreme signals (statements 95 to 97).
void write_extrema_file(std::string_view name, const ScanResults& scan);

}  // namespace fluxcal
