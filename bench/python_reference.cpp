// SPDX-License-Identifier: BSD-3-Clause
// The C++ side of the Python package's benchmark: the same computations called from C++.
//   python_reference calibrate CURVE SPECTRUM REPEATS   the scan and the window's arithmetic
//   python_reference read SPECTRUM REPEATS              the run's own reading of the spectrum
// Each prints the best time of one call, in seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/fp_environment.h"
#include "files/run_failure.h"
#include "run/correction_run.h"
#include "run/window_calibration.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Call>
double best_seconds(int repeats, Call&& call) {
    double best = 1e300;
    for (int k = 0; k < repeats; ++k) {
        const auto start = Clock::now();
        call();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

double time_calibrate(const char* curve_path, const char* spectrum_path, int repeats) {
    fluxcal::ResponseCurve curve;
    fluxcal::Spectrum spectrum;
    fluxcal::read_response_curve(curve_path, curve, fluxcal::TerminalLine::leave_out);
    fluxcal::read_spectrum(spectrum_path, spectrum);
    const std::int32_t count = spectrum.header.point_count;
    std::vector<float> wavelength(count), signal(count);
    for (std::int32_t j = 1; j <= count; ++j) {
        wavelength[j - 1] = spectrum.points.wavelength(j);
        signal[j - 1] = spectrum.points.signal(j);
    }
    float sigma = 1.5f;
    fluxcal::apply_switch_value(curve.curve_scale, sigma);
    // As the package does: the scan, then the window's wavelengths and values written into
    // arrays; here the same two arrays in every call, made once and touched once before the
    // timing, so that the fastest C++ pays for no fresh pages.
    std::vector<float> window(count, 0.0f), values(count, 0.0f);
    return best_seconds(repeats, [&] {
        const fluxcal::ScanResults scan =
            fluxcal::scan_points(wavelength.data(), signal.data(), count, count);
        const std::size_t size = fluxcal::window_size(scan);
        if (size != 0)
            std::memcpy(window.data(), wavelength.data() + (scan.window_start - 1),
                        size * sizeof(float));
        fluxcal::calibrate_window(
            wavelength.data(), signal.data(), scan, curve,
            {scan.signal_min, curve.curve_scale, sigma, curve.curve_factor, 1000.0f},
            values.data());
    });
}

double time_read(const char* spectrum_path, int repeats) {
    return best_seconds(repeats, [&] {
        fluxcal::Spectrum spectrum;
        fluxcal::read_spectrum(spectrum_path, spectrum);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    const fluxcal::FailuresToCaller scope;
    const fluxcal::RunFpEnvironment environment;
    try {
        if (what == "calibrate" && argc == 5) {
            std::printf("%.9f\n", time_calibrate(argv[2], argv[3], std::atoi(argv[4])));
            return 0;
        }
        if (what == "read" && argc == 4) {
            std::printf("%.9f\n", time_read(argv[2], std::atoi(argv[3])));
            return 0;
        }
    } catch (const fluxcal::RunFailed& failed) {
        std::fputs(failed.failure().report().c_str(), stderr);
        return 2;
    }
    std::fputs("usage: python_reference calibrate CURVE SPECTRUM REPEATS | read SPECTRUM REPEATS\n",
               stderr);
    return 64;
}
