#include "cli/input_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/check_sections.h"
#include "cli/check_steps.h"
#include "cli/check_text.h"
#include "files/fp_environment.h"
#include "run/run_state.h"

namespace fluxcal {

namespace {

constexpr std::size_t name_length = FileName::length;

bool path_exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

std::string existence(std::string_view name) {
    switch (forecast_open(name).state) {
        case FileState::missing:
            return "does not exist";
        case FileState::directory:
            return "is a directory";
        case FileState::special:
            return "is not a regular file";
        case FileState::regular:
            break;
    }
    return "exists";
}

std::string cut_name_warning(std::string_view what, std::string_view read, const CutName& cut) {
    const std::string meant = "'" + cut.meant + "'";
    switch (cut.reason) {
        case CutName::Reason::slash:
            return std::string(what) + " is cut at the slash to " + quoted(read) +
                   ": an unquoted name ends at a slash; write " + meant + " between apostrophes";
        case CutName::Reason::leading_slash:
            return std::string(what) +
                   " starts with a slash, which ends the input of its "
                   "record, so the name read is blank; write " +
                   meant + " between apostrophes";
        case CutName::Reason::comma:
            return std::string(what) + " is cut at the comma to " + quoted(read) +
                   ": an unquoted name ends at a comma; write " + meant + " between apostrophes";
        case CutName::Reason::blank:
            return std::string(what) + " is cut at a blank to " + quoted(read) + ", but " +
                   quoted(cut.meant) + " exists; write " + meant + " between apostrophes";
        case CutName::Reason::length:
            return std::string(what) + " has " + std::to_string(cut.meant.size()) +
                   " characters and is cut to its first " + std::to_string(name_length) + ", " +
                   quoted(read);
    }
    return {};
}

struct NameSetting {
    const char* what;
    const FileName& name;
};

void report_name(Findings& findings, const InputReading& reading, const StepEntry& entry,
                 const NameSetting& setting, bool input) {
    const std::string path(trimmed(setting.name.view()));
    std::string line = std::string(setting.what) + " " + quoted(path);
    if (input) line += " (" + existence(setting.name.view()) + ")";
    findings.fact(line);
    const auto cut = cut_name(reading.step_text(entry), name_length, path_exists);
    if (cut) findings.warn(cut_name_warning(setting.what, path, *cut));
}

void report_real(Findings& findings, const InputReading& reading, const StepEntry& entry,
                 const char* what, float value) {
    findings.fact(std::string(what) + " " + real_text(value));
    warn_decimal_comma(findings, reading.step_text(entry), entry, false);
}

// Statements 27 to 36. The settings, or nothing when the run would not get past them.
std::optional<ControlSettings> check_control(Findings& findings) {
    findings.heading("Control file fluxcal.in");
    const InputReading reading(findings, "fluxcal.in", 27, 29, read_control_settings, 16);
    if (!reading.was_read() || reading.report_failure(findings)) return std::nullopt;
    const ControlSettings& control = reading.log().control;
    const StepEntry* entries = reading.log().entries();  // 27, then 29 to 33
    report_name(findings, reading, entries[1], {"response curve file", control.response_file_name},
                true);
    report_name(findings, reading, entries[2], {"spectrum file", control.spectrum_file_name}, true);
    report_real(findings, reading, entries[3], "sigma", control.sigma);
    report_name(findings, reading, entries[4], {"output file", control.output_file_name}, false);
    report_real(findings, reading, entries[5], "divisor", control.divisor);
    return control;
}

// The four scale values every calibrated value goes through, after the switch value.
void check_scales(Findings& findings, const ControlSettings& control, const CurveFacts& curve) {
    findings.heading("Scale values");
    const float sigma = curve.switch_applies ? 1.0f : control.sigma;
    if (curve.read) {
        findings.fact("each calibrated value is (signal - smallest signal) * response * " +
                      real_text(curve.curve_scale) + " / " + real_text(sigma) + " * " +
                      real_text(curve.curve_factor) + " / " + real_text(control.divisor));
    }
    if (curve.switch_applies) {
        findings.fact("sigma is taken as 1 by the switch value; the header line shows 1.0000");
    } else if (!(control.sigma > 0.0f)) {
        findings.warn("sigma is " + real_text(control.sigma) +
                      ", not a positive number: it divides every calibrated value");
    }
    if (!(control.divisor > 0.0f)) {
        findings.warn("the divisor is " + real_text(control.divisor) +
                      ", not a positive number: it divides every calibrated value");
    }
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat status_a, status_b;
    return stat(a.c_str(), &status_a) == 0 && stat(b.c_str(), &status_b) == 0 &&
           status_a.st_dev == status_b.st_dev && status_a.st_ino == status_b.st_ino;
}

// An output file that exists is opened in a child, and its first write step's check of the
// access is made, without writing; a missing one only when its creation would fail.
void check_output(Findings& findings, const char* what, std::string_view name, int open_statement,
                  int write_statement, UnitNumber unit) {
    const FileForecast forecast = forecast_open(name);
    const std::string line = std::string(what) + " " + quoted(forecast.path);
    if (forecast.state == FileState::missing) {
        if (forecast.open_error != 0) {
            findings.fact(line + " does not exist");
            findings.fail(open_statement, 0, std::strerror(forecast.open_error));
        } else {
            findings.fact(line + " does not exist: the run creates it");
        }
        return;
    }
    if (forecast.state == FileState::special) {
        findings.fact(line + " is not a regular file: the run writes to it as it is");
        return;
    }
    findings.fact(line + " exists: the run writes over its content");
    SharedLog shared(4);
    const ChildEnd end = run_reading_child(shared.log(), [&](ReadingLog& log) {
        probe_output_file(log, open_statement, write_statement, unit, name);
    });
    const StepEntry* last = shared.log().last();
    if (end.status != 0 && last != nullptr && last->end < 0) {
        findings.fail(last->statement, 0, report_message(end.report));
    }
}

struct NamedFile {
    const char* what;
    std::string path;
};

void check_outputs(Findings& findings, const ControlSettings& control) {
    findings.heading("Output files");
    check_output(findings, "output file", control.output_file_name.view(), 79, 81, 27);
    check_output(findings, "extrema file", "minimum.out", 95, 96, 1);
    const NamedFile inputs[] = {
        {"the control file", "fluxcal.in"},
        {"the response curve file", std::string(trimmed(control.response_file_name.view()))},
        {"the spectrum file", std::string(trimmed(control.spectrum_file_name.view()))}};
    const NamedFile outputs[] = {
        {"the output file", std::string(trimmed(control.output_file_name.view()))},
        {"the extrema file", "minimum.out"}};
    for (const NamedFile& output : outputs) {
        for (const NamedFile& input : inputs) {
            if (!same_file(output.path, input.path)) continue;
            findings.warn(std::string(output.what) + " " + quoted(output.path) + " is also " +
                          input.what + ": the run reads it first and then writes over it");
        }
    }
}

Findings check_directory() {
    Findings findings;
    const std::optional<ControlSettings> control = check_control(findings);
    if (!control) return findings;
    const CurveFacts curve = check_curve(findings, *control);
    check_scales(findings, *control, curve);
    check_spectrum(findings, *control);
    check_outputs(findings, *control);
    return findings;
}

void print(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(1, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace

int check_inputs(const std::vector<std::string>& directories) {
    // The extrema are computed as a run computes them.
    set_fp_environment();
    const std::vector<std::string> targets =
        directories.empty() ? std::vector<std::string>{"."} : directories;
    const int start = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int status = check_clean;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const std::string& directory = targets[k];
        if (k > 0) print("\n");
        print("Checking " + directory + " (read only: nothing is written or created)\n");
        if ((start >= 0 && fchdir(start) != 0) || chdir(directory.c_str()) != 0) {
            print("  cannot enter " + quoted(directory) + ": " + std::strerror(errno) + "\n");
            status = check_fails;
            continue;
        }
        const Findings findings = check_directory();
        print(findings.text());
        status = std::max(status, findings.status());
    }
    if (start >= 0) close(start);
    return status;
}

}  // namespace fluxcal
