// SPDX-License-Identifier: BSD-3-Clause
// The calls the Python module makes, as it makes them: under the library's failure seam and
// place, from a directory handle, never ending the process. The first byte picks the call:
//   0: the rest as a control file, a response curve or a spectrum (by the second byte), read
//      with a missing file failing; a failure comes back as RunFailed with the run error's or the
//      memory report's status, and nothing is left connected;
//   1: the rest as float32 arrays and counts for the scan and the window's arithmetic;
//   2: the rest as the header's texts and values and the points of a calibrated file and an
//      extrema file written by the writers, which must read back as many records as written.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "files/fp_environment.h"
#include "files/run_failure.h"
#include "files/run_place.h"
#include "files/step_locus.h"
#include "files/unit_table.h"
#include "in_process_run.h"
#include "run/correction.h"
#include "run/correction_run.h"
#include "run/window_calibration.h"
#include "textin/fixed_text.h"

namespace {

using fluxcal::fuzzing::fail;

// The bytes of the input as a reader takes them, zeros past its end.
class Bytes {
  public:
    explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
    std::uint8_t byte() {
        return at_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_++]) : 0;
    }
    template <typename Value>
    Value value() {
        unsigned char raw[sizeof(Value)] = {};
        for (unsigned char& b : raw)
            b = byte();
        Value v;
        std::memcpy(&v, raw, sizeof v);
        return v;
    }
    std::string text(std::size_t most) {
        const std::size_t length = std::min<std::size_t>(byte() % (most + 1), rest().size());
        std::string t(rest().substr(0, length));
        at_ += length;
        return t;
    }
    std::string_view rest() const { return bytes_.substr(std::min(at_, bytes_.size())); }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// The module's frame around a file call: failures to the caller, the library's place in the
// scratch directory, the run's floating-point environment. True when the call succeeded.
template <typename Call>
bool library_call(int directory, Call&& call) {
    bool succeeded = false;
    try {
        const fluxcal::FailuresToCaller scope;
        const fluxcal::RunPlaceScope place(
            {.directory = directory, .policy = fluxcal::OpenPolicy::library});
        const fluxcal::RunFpEnvironment environment;
        call();
        succeeded = true;
    } catch (const fluxcal::RunFailed& failed) {
        const fluxcal::RunFailure& f = failed.failure();
        if (f.status != fluxcal::ExitStatus::run_error &&
            f.status != fluxcal::ExitStatus::out_of_memory)
            fail("status " + std::to_string(static_cast<int>(f.status)) + ": " + f.reason);
        if (f.reason.empty()) fail("a failure without its reason");
        if (f.report().find(f.reason) == std::string::npos) fail("a report without the reason");
    }
    if (fluxcal::any_connected_unit() != nullptr) fail("a unit left connected after the call");
    if (fluxcal::current_locus().statement_number != 0) fail("a step left in progress");
    return succeeded;
}

void read_file_call(int directory, Bytes& in) {
    const std::uint8_t which = in.byte() % 3;
    const std::string name = "input";
    fluxcal::fuzzing::write_scratch_file(fluxcal::fuzzing::scratch_directory() + "/" + name,
                                         std::string(in.rest()));
    using fluxcal::MissingFile;
    library_call(directory, [&] {
        switch (which) {
            case 0: {
                fluxcal::ControlSettings control;
                fluxcal::read_control_file(name, control, MissingFile::fail);
                break;
            }
            case 1: {
                fluxcal::ResponseCurve curve;
                fluxcal::read_response_curve(name, curve, fluxcal::TerminalLine::leave_out,
                                             MissingFile::fail);
                break;
            }
            default: {
                fluxcal::Spectrum spectrum;
                fluxcal::read_spectrum(name, spectrum, MissingFile::fail);
            }
        }
    });
    // A name that leads nowhere fails as the system's missing file, and creates nothing.
    if (library_call(directory, [] {
            fluxcal::Spectrum spectrum;
            fluxcal::read_spectrum("missing", spectrum, MissingFile::fail);
        }))
        fail("a missing file was read");
    if (access((fluxcal::fuzzing::scratch_directory() + "/missing").c_str(), F_OK) == 0)
        fail("a read created its file");
}

// The module's calibrate, with the counts it accepts.
void calibrate_call(Bytes& in) {
    const std::size_t count = in.byte() % 64;
    std::int32_t point_count = in.value<std::int32_t>();
    if (in.byte() % 2 == 0) point_count = static_cast<std::int32_t>(count);
    if (point_count > 0 ? point_count != static_cast<std::int32_t>(count) : count != 0) return;
    std::vector<float> wavelength(count), signal(count);
    for (std::size_t i = 0; i < count; ++i) {
        wavelength[i] = in.value<float>();
        signal[i] = in.value<float>();
    }
    fluxcal::ResponseCurve curve;
    for (int i = 1; i <= fluxcal::curve_points; ++i) {
        curve.curve_wavelength[i] = in.value<float>();
        curve.curve_response[i] = in.value<float>();
    }
    curve.curve_scale = in.value<float>();
    curve.curve_factor = in.value<float>();
    float sigma = in.value<float>();
    const float divisor = in.value<float>();
    const fluxcal::RunFpEnvironment environment;
    fluxcal::apply_switch_value(curve.curve_scale, sigma);
    const fluxcal::ScanResults scan = fluxcal::scan_points(
        wavelength.data(), signal.data(), static_cast<std::int32_t>(count), point_count);
    const std::size_t size = fluxcal::window_size(scan);
    if (size != 0 && (scan.window_start < 1 || scan.window_start - 1 + size > count))
        fail("a window outside the points");
    std::vector<float> values(size);
    fluxcal::calibrate_window(wavelength.data(), signal.data(), scan, curve,
                              {.signal_min = scan.signal_min,
                               .curve_scale = curve.curve_scale,
                               .sigma = sigma,
                               .curve_factor = curve.curve_factor,
                               .divisor = divisor},
                              values.data());
    (void)fluxcal::extrema_low(scan.signal_min);
    (void)fluxcal::extrema_high(scan.signal_max);
}

template <std::size_t Length>
fluxcal::FixedText<Length> fixed_text(const std::string& value) {
    fluxcal::FixedText<Length> text;
    std::memcpy(text.chars, value.data(), std::min(value.size(), Length));
    return text;
}

std::size_t records_in(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The module's writers with any header text: the calibrated file has its header line and one
// line per point, the extrema file one line. A header text is written as it is given, so each
// line feed in it makes one more.
void write_call(int directory, Bytes& in) {
    fluxcal::SpectrumHeader h;
    h.header_text_1 = fixed_text<9>(in.text(12));
    h.header_text_2 = fixed_text<9>(in.text(12));
    h.label_1 = fixed_text<3>(in.text(5));
    h.value_1 = in.value<float>();
    h.label_2 = fixed_text<3>(in.text(5));
    h.value_2 = in.value<float>();
    h.label_3 = fixed_text<3>(in.text(5));
    h.value_3 = in.value<float>();
    h.header_text_3 = fixed_text<20>(in.text(24));
    const std::int32_t lines = in.value<std::int32_t>();
    const float sigma = in.value<float>();
    const std::size_t count = in.byte() % 32;
    std::vector<float> wavelength(count), value(count);
    for (std::size_t i = 0; i < count; ++i) {
        wavelength[i] = in.value<float>();
        value[i] = in.value<float>();
    }
    const std::string& dir = fluxcal::fuzzing::scratch_directory();
    const bool written = library_call(directory, [&] {
        fluxcal::write_calibrated_lines("out", h, lines, sigma, wavelength.data(), value.data(),
                                        count);
        fluxcal::write_extrema_file(
            "extrema",
            fluxcal::ScanResults{.signal_min = value.empty() ? 0 : value[0], .signal_max = sigma});
    });
    if (!written) fail("a writer failed on a writable file");
    std::size_t feeds = 0;
    for (const std::string_view text :
         {h.header_text_1.view(), h.header_text_2.view(), h.label_1.view(), h.label_2.view(),
          h.label_3.view(), h.header_text_3.view()})
        feeds += records_in(std::string(text));
    if (records_in(fluxcal::fuzzing::read_scratch_file(dir + "/out")) != count + 1 + feeds)
        fail("the calibrated file does not hold its header line and one line per point");
    if (records_in(fluxcal::fuzzing::read_scratch_file(dir + "/extrema")) != 1)
        fail("the extrema file is not one line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int directory =
        open(fluxcal::fuzzing::scratch_directory().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) fail("cannot open the scratch directory");
    Bytes in(std::string_view(reinterpret_cast<const char*>(data), size));
    switch (in.byte() % 3) {
        case 0:
            read_file_call(directory, in);
            break;
        case 1:
            calibrate_call(in);
            break;
        default:
            write_call(directory, in);
    }
    fluxcal::fuzzing::empty_scratch_directory();
    return 0;
}
