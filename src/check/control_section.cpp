// SPDX-License-Identifier: BSD-3-Clause
// The control file's section of the check, statements 27 to 36, and the scale values.
#include <fcntl.h>
#include <unistd.h>

#include "check/record_text.h"
#include "check/run_steps.h"
#include "check/sections.h"
#include "files/run_place.h"

namespace fluxcal::check {

namespace {

// Reports what the control file sets and what follows from it for the calibrated values.
// check_control reads the settings, lists each as a fact with any warning about how it was
// written, and hands back a copy for the later sections; when the reading fails it gives nullopt
// and the caller goes no further. check_scales has to run after the curve has been read, because
// the curve's switch value decides whether the control file's sigma counts at all. Both write into
// the caller's Findings, so the order of calls is the order of the printed lines.
constexpr std::size_t name_length = FileName{}.view().size();

// Resolved against the directory of the run place, not the process's working directory. With no
// flags faccessat follows symbolic links, so a link to nothing counts as missing.
bool path_exists(const std::string& path) {
    return faccessat(run_place().directory, path.c_str(), F_OK, 0) == 0;
}

std::string existence(std::string_view name) {
    switch (forecast_open(name).state) {
        case FileState::missing:
            return "does not exist";
        case FileState::directory:
            return "is a directory";
        case FileState::pipe:
            return "is a named pipe";
        case FileState::special:
            return "is not a regular file";
        case FileState::regular:
            break;
    }
    return "exists";
}

// `read` is the name as the run got it, `cut.meant` the longer one the record seems to intend.
// Each enumerator returns its own text, so the empty string at the end is reached by none of them.
std::string cut_name_warning(std::string_view what, std::string_view read, const CutName& cut) {
    const std::string meant = "'" + cut.meant + "'";
    switch (cut.reason) {
        case CutName::Reason::slash:
            return std::string(what) + " is cut at the slash to " + in_double_quotes(read) +
                   ": an unquoted name ends at a slash; write " + meant + " between apostrophes";
        case CutName::Reason::leading_slash:
            return std::string(what) +
                   " starts with a slash, which ends the input of its "
                   "record, so the name read is blank; write " +
                   meant + " between apostrophes";
        case CutName::Reason::comma:
            return std::string(what) + " is cut at the comma to " + in_double_quotes(read) +
                   ": an unquoted name ends at a comma; write " + meant + " between apostrophes";
        case CutName::Reason::blank:
            return std::string(what) + " is cut at a blank to " + in_double_quotes(read) +
                   ", but " + in_double_quotes(cut.meant) + " exists; write " + meant +
                   " between apostrophes";
        // No apostrophes are advised here: they keep a slash, comma or blank in a name, but cannot
        // make room for more than name_length characters.
        case CutName::Reason::length:
            return std::string(what) + " has " + std::to_string(cut.meant.size()) +
                   " characters and is cut to its first " + std::to_string(name_length) + ", " +
                   in_double_quotes(read);
    }
    return {};
}

// The codes are what programs match on, so they must stay as they are even when the wording of the
// warnings changes. Length leaves the switch and takes the final return.
std::string_view cut_name_code(CutName::Reason reason) {
    switch (reason) {
        case CutName::Reason::slash:
            return "name-cut-by-slash";
        case CutName::Reason::leading_slash:
            return "name-starts-with-slash";
        case CutName::Reason::comma:
            return "name-cut-by-comma";
        case CutName::Reason::blank:
            return "name-cut-by-blank";
        case CutName::Reason::length:
            break;
    }
    return "name-cut-to-length";
}

// Holds a reference, so it must not outlive the settings the name stands in; the callers build it
// only for the length of one call.
struct NameSetting {
    const char* what;
    const FileName& name;
};

// With `input` false, as for the output file, the line says nothing about whether the file exists.
// The fact is written even when the step has no value texts; only the search for a cut name needs
// them, and front() relies on that early return.
void report_name(Findings& findings, const InputReading& reading, const StepEntry& entry,
                 const NameSetting& setting, bool input) {
    const std::string path(trimmed(setting.name.view()));
    std::string line = std::string(setting.what) + " " + in_double_quotes(path);
    if (input) line += " (" + existence(setting.name.view()) + ")";
    findings.fact(line);
    const std::vector<ValueText> values = step_values(reading.log(), entry);
    if (values.empty()) return;
    const auto cut = cut_name(values.front(), name_length, path_exists);
    if (cut) {
        findings.warn(cut_name_code(cut->reason), cut_name_warning(setting.what, path, *cut),
                      cut->place);
    }
}

// The value goes out first, so that a warning about a decimal comma stands below the number it
// concerns.
void report_real(Findings& findings, const InputReading& reading, const StepEntry& entry,
                 const char* what, float value) {
    findings.fact(std::string(what) + " " + real_text(value));
    warn_decimal_comma(findings, reading, entry, false);
}

}  // namespace

std::optional<ControlSettings> check_control(Findings& findings) {
    findings.heading("Control file fluxcal.in");
    findings.about_file("fluxcal.in");
    const InputReading reading(findings, "fluxcal.in", 27, 29, read_control_settings);
    // Either way there are no settings to go on with; the findings so far stay with the caller.
    if (!reading.was_read() || reading.report_failure(findings)) return std::nullopt;
    const ControlSettings& control = reading.log().control;
    const StepEntry* entries = reading.log().entries();  // 27, then 29 to 33
    // From here entries[k] is statement 28 + k: the response curve file is entries[1], statement
    // 29, and the divisor entries[5], statement 33. entries[0], statement 27, sets no value to
    // show.
    report_name(findings, reading, entries[1], {"response curve file", control.response_file_name},
                true);
    report_name(findings, reading, entries[2], {"spectrum file", control.spectrum_file_name}, true);
    report_real(findings, reading, entries[3], "sigma", control.sigma);
    report_name(findings, reading, entries[4], {"output file", control.output_file_name}, false);
    report_real(findings, reading, entries[5], "divisor", control.divisor);
    return control;
}

void check_scales(Findings& findings, const ControlSettings& control, const CurveFacts& curve) {
    findings.heading("Scale values");
    // Under the switch value check_curve has already put curve_scale to 1, and sigma must follow
    // it: a curve_scale of -1 with a sigma of 2.5 is shown as 1 / 1, not -1 / 2.5.
    const float sigma = curve.switch_applies ? 1.0f : control.sigma;
    if (curve.read) {
        findings.fact("each calibrated value is (signal - smallest signal) * response * " +
                      real_text(curve.curve_scale) + " / " + real_text(sigma) + " * " +
                      real_text(curve.curve_factor) + " / " + real_text(control.divisor));
    }
    if (curve.switch_applies) {
        findings.fact("sigma is taken as 1 by the switch value; the header line shows 1.0000");
    } else if (!(control.sigma > 0.0f)) {
        findings.warn("sigma-not-positive",
                      "sigma is " + real_text(control.sigma) +
                          ", not a positive number: it divides every calibrated value");
    }
    // Checked with or without the switch value, which replaces sigma but not the divisor. Written
    // as a negated comparison so that NaN, which is not greater than anything, is warned about
    // along with 0 and negative numbers; the test of sigma does the same.
    if (!(control.divisor > 0.0f)) {
        findings.warn("divisor-not-positive",
                      "the divisor is " + real_text(control.divisor) +
                          ", not a positive number: it divides every calibrated value");
    }
}

}  // namespace fluxcal::check
