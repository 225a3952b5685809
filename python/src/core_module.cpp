// SPDX-License-Identifier: BSD-3-Clause
// fluxcal._core: the run's own reader, arithmetic and writers for Python. Every file operation
// runs under a FailuresToCaller scope, so a failing step comes back as _core.Failure instead of
// a report on descriptor 2 and the end of the process; everything runs in the run's
// floating-point environment, with the host's given back afterwards; nothing here touches the
// host's signal dispositions or its new-handler.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "check/directory_check.h"
#include "files/fp_environment.h"
#include "files/run_failure.h"
#include "files/run_place.h"
#include "run/architecture.h"
#include "run/build_info.h"
#include "run/correction.h"
#include "run/correction_run.h"
#include "run/step_table.h"
#include "run/window_calibration.h"
#include "textout/free_text.h"

namespace py = pybind11;

namespace fluxcal::python {

namespace {

using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;

py::object failure_type;

// Asked by a blocking call that a signal interrupted: the interpreter's handlers run, and a
// handler that raised (KeyboardInterrupt for Ctrl-C) ends the call, its exception kept for the
// caller; any other signal lets the call go on.
bool python_signal_raised() {
    const py::gil_scoped_acquire acquired;
    return PyErr_CheckSignals() != 0;
}

// Runs a file operation of the run with the interpreter released. Each thread's run has units,
// a step locus and a reader of its own (files/run_place.h), so calls from many threads need no
// lock; names are taken from the process's working directory at the call, which no call changes.
template <typename Operation>
void file_operation(Operation&& operation) {
    py::gil_scoped_release released;
    const FailuresToCaller scope;
    const RunPlaceScope place({.policy = OpenPolicy::library, .interrupted = python_signal_raised});
    const RunFpEnvironment environment;
    operation();
}

// The text of a fixed-length item without its trailing blanks, as bytes: the caller decodes it
// as the system's file names are decoded.
template <std::size_t Length>
py::bytes trimmed(const FixedText<Length>& text) {
    std::string_view view = text.view();
    const std::size_t last = view.find_last_not_of(' ');
    view = last == std::string_view::npos ? std::string_view{} : view.substr(0, last + 1);
    return py::bytes(view.data(), view.size());
}

// Text for a fixed-length item as a read would store it: cut or padded with blanks.
template <std::size_t Length>
FixedText<Length> fixed_text(const std::string& value) {
    FixedText<Length> text;
    std::memcpy(text.chars, value.data(), std::min(value.size(), Length));
    return text;
}

FloatArray copy_of(const float* values, std::size_t count) {
    FloatArray array(static_cast<py::ssize_t>(count));
    if (count != 0) std::memcpy(array.mutable_data(), values, count * sizeof(float));
    return array;
}

// A one-dimensional array of float32, of the given length when one is asked for.
const float* floats_of(const FloatArray& array, const char* what, py::ssize_t length = -1) {
    if (array.ndim() != 1) throw py::value_error(std::string(what) + " must be one-dimensional");
    if (length >= 0 && array.shape(0) != length)
        throw py::value_error(std::string(what) + " must hold " + std::to_string(length) +
                              " values");
    return array.data();
}

py::tuple read_control(const std::string& path) {
    ControlSettings control;
    file_operation([&] { read_control_file(path, control, MissingFile::fail); });
    return py::make_tuple(trimmed(control.response_file_name), trimmed(control.spectrum_file_name),
                          control.sigma, trimmed(control.output_file_name), control.divisor);
}

py::tuple read_curve(const std::string& path) {
    ResponseCurve curve;
    file_operation(
        [&] { read_response_curve(path, curve, TerminalLine::leave_out, MissingFile::fail); });
    return py::make_tuple(curve.first_response, curve.curve_scale, curve.curve_factor,
                          copy_of(curve.curve_wavelength + 1, curve_points),
                          copy_of(curve.curve_response + 1, curve_points));
}

py::tuple read_spectrum_file(const std::string& path) {
    Spectrum spectrum;
    file_operation([&] { read_spectrum(path, spectrum, MissingFile::fail); });
    const SpectrumHeader& h = spectrum.header;
    const std::size_t count = h.point_count > 0 ? static_cast<std::size_t>(h.point_count) : 0;
    FloatArray wavelength(static_cast<py::ssize_t>(count));
    FloatArray signal(static_cast<py::ssize_t>(count));
    float* w = wavelength.mutable_data();
    float* s = signal.mutable_data();
    for (std::size_t j = 1; j <= count; ++j) {
        w[j - 1] = spectrum.points.wavelength(static_cast<std::int32_t>(j));
        s[j - 1] = spectrum.points.signal(static_cast<std::int32_t>(j));
    }
    return py::make_tuple(h.point_count, trimmed(h.header_text_1), trimmed(h.header_text_2),
                          trimmed(h.label_1), h.value_1, trimmed(h.label_2), h.value_2,
                          trimmed(h.label_3), h.value_3, trimmed(h.header_text_3), wavelength,
                          signal);
}

// The curve a calibration takes, from its grid and responses (67 values each) and its scales.
ResponseCurve response_curve_of(const FloatArray& curve_wavelength,
                                const FloatArray& curve_response, float curve_scale,
                                float curve_factor) {
    ResponseCurve curve;
    std::memcpy(curve.curve_wavelength + 1, floats_of(curve_wavelength, "curve_wavelength", 67),
                curve_points * sizeof(float));
    std::memcpy(curve.curve_response + 1, floats_of(curve_response, "curve_response", 67),
                curve_points * sizeof(float));
    curve.curve_scale = curve_scale;
    curve.curve_factor = curve_factor;
    return curve;
}

// The scan, the switch value and the window's arithmetic, with the interpreter released.
py::tuple calibrate(const FloatArray& wavelength, const FloatArray& signal,
                    std::int32_t point_count, const FloatArray& curve_wavelength,
                    const FloatArray& curve_response, float curve_scale, float curve_factor,
                    float sigma, float divisor) {
    const float* w = floats_of(wavelength, "wavelength");
    const float* s = floats_of(signal, "signal");
    if (wavelength.shape(0) != signal.shape(0))
        throw py::value_error("wavelength and signal must have the same length");
    const py::ssize_t count = wavelength.shape(0);
    if (count > INT32_MAX) throw py::value_error("more points than a point count can hold");
    if (point_count > 0 ? point_count != count : count != 0)
        throw py::value_error("point_count does not match the number of points");
    ResponseCurve curve =
        response_curve_of(curve_wavelength, curve_response, curve_scale, curve_factor);

    ScanResults scan;
    {
        py::gil_scoped_release released;
        const RunFpEnvironment environment;
        apply_switch_value(curve.curve_scale, sigma);
        scan = scan_points(w, s, static_cast<std::int32_t>(count), point_count);
    }
    const std::size_t size = window_size(scan);
    FloatArray window_wavelength = copy_of(size == 0 ? nullptr : w + (scan.window_start - 1), size);
    FloatArray calibrated_value(static_cast<py::ssize_t>(size));
    float* values = calibrated_value.mutable_data();
    std::int32_t low = 0, high = 0;
    {
        py::gil_scoped_release released;
        const RunFpEnvironment environment;
        calibrate_window(w, s, scan, curve,
                         {.signal_min = scan.signal_min,
                          .curve_scale = curve.curve_scale,
                          .sigma = sigma,
                          .curve_factor = curve.curve_factor,
                          .divisor = divisor},
                         values);
        low = extrema_low(scan.signal_min);
        high = extrema_high(scan.signal_max);
    }
    return py::make_tuple(window_wavelength, calibrated_value, scan.window_start, scan.window_end,
                          scan.signal_min, scan.signal_max, low, high, curve.curve_scale, sigma);
}

using FloatRows = py::array_t<float, py::array::c_style | py::array::forcecast>;

// Many spectra on one wavelength grid, each row of signal a spectrum of its own: every row is
// scanned and calibrated as calibrate would do it alone. The window and each window point's
// response depend on the wavelengths only, so they are found once; each row then takes its own
// signal_min and scales. Returns the window's wavelengths, the calibrated values (rows by window
// points), the window points' responses, the window, each row's signal_min, signal_max and
// extrema, and curve_scale and sigma after the switch value.
py::tuple calibrate_many(const FloatArray& wavelength, const FloatRows& signal,
                         const FloatArray& curve_wavelength, const FloatArray& curve_response,
                         float curve_scale, float curve_factor, float sigma, float divisor) {
    const float* w = floats_of(wavelength, "wavelength");
    if (signal.ndim() != 2) throw py::value_error("signal must be two-dimensional");
    const py::ssize_t rows = signal.shape(0);
    const py::ssize_t count = signal.shape(1);
    if (wavelength.shape(0) != count)
        throw py::value_error("each row of signal must have one value per wavelength");
    if (count > INT32_MAX) throw py::value_error("more points than a point count can hold");
    ResponseCurve curve =
        response_curve_of(curve_wavelength, curve_response, curve_scale, curve_factor);
    const auto points = static_cast<std::int32_t>(count);

    ScanResults window;
    {
        const RunFpEnvironment environment;
        apply_switch_value(curve.curve_scale, sigma);
        window = scan_points(w, w, points, points);  // the window needs no signal
    }
    const std::size_t size = window_size(window);
    const std::size_t first = size == 0 ? 0 : static_cast<std::size_t>(window.window_start) - 1;
    FloatArray window_wavelength = copy_of(w + first, size);
    FloatRows values({rows, static_cast<py::ssize_t>(size)});
    FloatArray response(static_cast<py::ssize_t>(size));
    FloatArray signal_min(rows), signal_max(rows);
    py::array_t<std::int32_t> low(rows), high(rows);
    const float* s = signal.data();
    float* out = values.mutable_data();
    float* r = response.mutable_data();
    float* mins = signal_min.mutable_data();
    float* maxes = signal_max.mutable_data();
    std::int32_t* lows = low.mutable_data();
    std::int32_t* highs = high.mutable_data();
    {
        py::gil_scoped_release released;
        const RunFpEnvironment environment;
        PointCorrection correction(curve, {.signal_min = 0.0f,
                                           .curve_scale = curve.curve_scale,
                                           .sigma = sigma,
                                           .curve_factor = curve.curve_factor,
                                           .divisor = divisor});
        for (std::size_t k = 0; k < size; ++k)
            r[k] = correction.interpolate_response(w[first + k]);
        for (py::ssize_t row = 0; row < rows; ++row) {
            const float* row_signal = s + row * count;
            const ScanResults scan = scan_points(w, row_signal, points, points);
            correction.set_signal_min(scan.signal_min);
            float* row_out = out + static_cast<std::size_t>(row) * size;
            for (std::size_t k = 0; k < size; ++k)
                row_out[k] = correction.calibrate_point(row_signal[first + k], r[k]);
            mins[row] = scan.signal_min;
            maxes[row] = scan.signal_max;
            lows[row] = extrema_low(scan.signal_min);
            highs[row] = extrema_high(scan.signal_max);
        }
    }
    return py::make_tuple(window_wavelength, values, response, window.window_start,
                          window.window_end, signal_min, signal_max, low, high, curve.curve_scale,
                          sigma);
}

void write_calibrated(const std::string& path, const py::tuple& header,
                      std::int32_t data_line_count, float sigma, const FloatArray& wavelength,
                      const FloatArray& calibrated_value) {
    const float* w = floats_of(wavelength, "wavelength");
    const float* v = floats_of(calibrated_value, "calibrated_value", wavelength.shape(0));
    if (header.size() != 9) throw py::value_error("the header has nine items");
    SpectrumHeader h;
    h.header_text_1 = fixed_text<9>(header[0].cast<std::string>());
    h.header_text_2 = fixed_text<9>(header[1].cast<std::string>());
    h.label_1 = fixed_text<3>(header[2].cast<std::string>());
    h.value_1 = header[3].cast<float>();
    h.label_2 = fixed_text<3>(header[4].cast<std::string>());
    h.value_2 = header[5].cast<float>();
    h.label_3 = fixed_text<3>(header[6].cast<std::string>());
    h.value_3 = header[7].cast<float>();
    h.header_text_3 = fixed_text<20>(header[8].cast<std::string>());
    const auto count = static_cast<std::size_t>(wavelength.shape(0));
    file_operation([&] { write_calibrated_lines(path, h, data_line_count, sigma, w, v, count); });
}

void write_extrema(const std::string& path, float signal_min, float signal_max) {
    file_operation([&] {
        write_extrema_file(path, ScanResults{.signal_min = signal_min, .signal_max = signal_max});
    });
}

std::string format_real(float value) {
    char text[free_text_room];
    const RunFpEnvironment environment;
    return std::string(text, format_free_real(value, text));
}

// A directory's check: its status and result, and each finding as a tuple (code, severity, file,
// record, first column, last column, statement, step, message); 0 and empty texts for none.
py::tuple check_inputs(const std::string& directory) {
    check::Findings findings;
    {
        py::gil_scoped_release released;
        const RunPlaceScope place(
            {.policy = OpenPolicy::library, .interrupted = python_signal_raised});
        const RunFpEnvironment environment;
        findings = check::check_directory_findings(directory);
    }
    static constexpr const char* severities[] = {"error", "warning", "note"};
    py::list found;
    for (const check::Finding& f : findings.all()) {
        found.append(py::make_tuple(
            f.code, severities[static_cast<int>(f.severity)], py::bytes(f.file), f.place.record,
            f.place.first_column, f.place.last_column, f.statement, f.step, py::bytes(f.message)));
    }
    return py::make_tuple(findings.status(), findings.result(), found);
}

// The parts of a failure as the arguments of _core.Failure; an interruption leaves the exception
// its signal handler raised.
void raise_failure(const RunFailure& f) {
    if (f.kind == static_cast<int>(ErrorKind::interrupted) && PyErr_Occurred() != nullptr) return;
    py::object failure = failure_type(
        static_cast<int>(f.status), f.kind, f.statement_number,
        f.has_unit ? py::object(py::int_(f.unit)) : py::object(py::none()), py::bytes(f.file_name),
        f.position, py::str(f.reason), f.error_number, py::str(f.report()));
    PyErr_SetObject(failure_type.ptr(), failure.ptr());
}

}  // namespace

}  // namespace fluxcal::python

PYBIND11_MODULE(_core, m) {
    using namespace fluxcal::python;
    m.doc() = "The run's own reader, arithmetic and writers; the package fluxcal is its interface.";
    failure_type = py::reinterpret_borrow<py::object>(
        PyErr_NewException("fluxcal._core.Failure", PyExc_Exception, nullptr));
    m.attr("Failure") = failure_type;
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) std::rethrow_exception(raised);
        } catch (const fluxcal::RunFailed& failed) {
            raise_failure(failed.failure());
        }
    });
    m.def("read_control", &read_control, py::arg("path"));
    m.def("read_curve", &read_curve, py::arg("path"));
    m.def("read_spectrum", &read_spectrum_file, py::arg("path"));
    m.def("calibrate", &calibrate);
    m.def("calibrate_many", &calibrate_many);
    m.def("write_calibrated", &write_calibrated);
    m.def("write_extrema", &write_extrema);
    m.def("format_real", &format_real, py::arg("value"));
    m.def("check_inputs", &check_inputs, py::arg("directory"));
    m.def("step_words", &fluxcal::step_in_any_words, py::arg("statement"));
    // For the tests: the host's new-handler, which the package must leave as it found it.
    m.def("_new_handler", [] { return reinterpret_cast<std::uintptr_t>(std::get_new_handler()); });
    m.def("build_info", [] {
        const fluxcal::BuildInfo info = fluxcal::build_info();
        py::dict facts;
        facts["version"] = std::string(info.version);
        facts["commit"] = fluxcal::commit_text(info);
        facts["extended"] = std::string(info.extended);
        facts["compiler"] = std::string(info.compiler);
        facts["licence"] = std::string(info.licence);
        facts["architecture"] = std::string(fluxcal::debian_architecture());
        facts["version_text"] = fluxcal::version_text(info);
        return facts;
    });
}
