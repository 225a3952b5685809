// SPDX-License-Identifier: BSD-3-Clause
// The whole sequence of steps of a run, each named by its statement number in the step table,
// which a failing step's report shows; no step handles its own failure.
#include "run/correction_run.h"

#include <algorithm>
#include <cstdint>

#include "run/correction.h"
#include "run/run_state.h"
#include "run/steps.h"

namespace fluxcal {

namespace {

// 103 characters, with a run of eight blanks after the third a3 code.
constexpr std::string_view header_layout =
    "(i3,1x,a9,1x,a9,1x,a3,1x,e12.4,1x,a3,1x,e12.4,1x,a3,        1x,e12.4,1x,a20,1x,"
    "'sigma(pixel)=',1x,f7.4)";

}  // namespace

void read_control_file(std::string_view name, ControlSettings& control, MissingFile missing) {
    open_step<27>(name, missing);
    read_step<29>(control.response_file_name);
    read_step<30>(control.spectrum_file_name);
    read_step<31>(control.sigma);
    read_step<32>(control.output_file_name);
    read_step<33>(control.divisor);
    close_step<36>();
}

namespace {

void write_terminal_line(float first_response, float curve_scale) {
    free_write_step<40>(first_response, curve_scale);
}

}  // namespace

// Record 1 serves twice: first for its four values, then, after the rewind, as grid point 1.
void read_response_curve(std::string_view name, ResponseCurve& curve, TerminalLine terminal_line,
                         MissingFile missing) {
    open_step<38>(name, missing);
    read_step<39>(curve.first_response, curve.first_response, curve.curve_scale,
                  curve.curve_factor);
    if (terminal_line == TerminalLine::write)
        write_terminal_line(curve.first_response, curve.curve_scale);
    rewind_step<41>();
    for (int i = 1; i <= curve_points; ++i) {
        read_step<43>(curve.curve_wavelength[i], curve.curve_response[i]);
    }
    close_step<46>();
}

// A curve_scale of exactly -1.0 switches both curve_scale and sigma off.
void apply_switch_value(float& curve_scale, float& sigma) {
    if (curve_scale == -1.0f) {
        curve_scale = 1.0f;
        sigma = 1.0f;
    }
}

void read_spectrum(std::string_view name, Spectrum& spectrum, MissingFile missing) {
    SpectrumHeader& h = spectrum.header;
    open_step<56>(name, missing);
    read_step<61>(h.point_count, h.header_text_1, h.header_text_2, h.label_1, h.value_1, h.label_2,
                  h.value_2, h.label_3, h.value_3, h.header_text_3);
    spectrum.scan = ScanResults{.window_end = h.point_count};
    // Counted in 64 bits, so that a count of 2147483647 cannot overflow the loop.
    const std::int64_t reads = h.point_count > 0 ? h.point_count : 0;
    for (std::int64_t n = 1; n <= reads; ++n) {
        const auto j = static_cast<std::int32_t>(n);
        float wavelength = 0.0f;
        float signal = 0.0f;
        read_step<67>(wavelength, signal);
        spectrum.points.add(wavelength, signal);
        scan_point(spectrum.scan, j, wavelength, signal, h.point_count);
    }
    close_step<77>();
}

namespace {

void write_header_line(const SpectrumHeader& h, std::int32_t data_line_count, float sigma) {
    edited_write_step<81>(header_layout, data_line_count, h.header_text_1, h.header_text_2,
                          h.label_1, h.value_1, h.label_2, h.value_2, h.label_3, h.value_3,
                          h.header_text_3, sigma);
}

// The corrections of a block of points are computed before the block's lines are written, so
// that each point's chain of dependent divisions overlaps its neighbours' instead of waiting for
// the previous line's digits. A correction touches nothing outside its value, so a write that
// fails inside a block still leaves exactly the lines before it.
void write_data_lines(const Spectrum& spectrum, const ResponseCurve& curve,
                      const CorrectionScales& scales) {
    // The window is points window_start to window_end - 1: none when the end is not above it.
    const ScanResults& scan = spectrum.scan;
    const SpectrumPoints& points = spectrum.points;
    const PointCorrection correction(curve, scales);
    float calibrated_values[correction_block_points];
    for (std::int64_t first = scan.window_start; first < scan.window_end;
         first += correction_block_points) {
        const std::int64_t count = std::min(correction_block_points, scan.window_end - first);
        correction.calibrate_points(points, static_cast<std::int32_t>(first),
                                    static_cast<std::int32_t>(count), calibrated_values);
        for (std::int64_t k = 0; k < count; ++k) {
            const auto i = static_cast<std::int32_t>(first + k);
            free_write_step<91>(points.wavelength(i), calibrated_values[k]);
        }
    }
}

void write_calibrated_file(const ControlSettings& control, const Spectrum& spectrum,
                           const ResponseCurve& curve) {
    open_step<79>(control.output_file_name.view(), MissingFile::create, FileRole::output);
    write_header_line(spectrum.header, spectrum.scan.window_end - spectrum.scan.window_start,
                      control.sigma);
    write_data_lines(spectrum, curve,
                     {.signal_min = spectrum.scan.signal_min,
                      .curve_scale = curve.curve_scale,
                      .sigma = control.sigma,
                      .curve_factor = curve.curve_factor,
                      .divisor = control.divisor});
    close_step<94>();
}

}  // namespace

void write_calibrated_lines(std::string_view name, const SpectrumHeader& header,
                            std::int32_t data_line_count, float sigma, const float* wavelength,
                            const float* calibrated_value, std::size_t count) {
    open_step<79>(name, MissingFile::create, FileRole::output);
    write_header_line(header, data_line_count, sigma);
    for (std::size_t i = 0; i < count; ++i)
        free_write_step<91>(wavelength[i], calibrated_value[i]);
    close_step<94>();
}

void write_extrema_file(std::string_view name, const ScanResults& scan) {
    open_step<95>(name, MissingFile::create, FileRole::output);
    free_write_step<96>(extrema_low(scan.signal_min), extrema_high(scan.signal_max));
    close_step<97>();
}

void run_correction() {
    ControlSettings control;
    ResponseCurve curve;
    Spectrum spectrum;
    read_control_file("fluxcal.in", control);
    read_response_curve(control.response_file_name.view(), curve);
    apply_switch_value(curve.curve_scale, control.sigma);
    read_spectrum(control.spectrum_file_name.view(), spectrum);
    write_calibrated_file(control, spectrum, curve);
    write_extrema_file("minimum.out", spectrum.scan);
    stop_step<101>();
}

}  // namespace fluxcal
