// SPDX-License-Identifier: BSD-3-Clause
// The output files' section of the check: what the opens of statements 79 and 95 and the first
// write steps 81 and 96 would meet, found without writing.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "check/run_steps.h"
#include "check/sections.h"
#include "files/run_place.h"

namespace fluxcal::check {

namespace {

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat status_a, status_b;
    const int from = run_place().directory;
    return fstatat(from, a.c_str(), &status_a, 0) == 0 &&
           fstatat(from, b.c_str(), &status_b, 0) == 0 && status_a.st_dev == status_b.st_dev &&
           status_a.st_ino == status_b.st_ino;
}

// An output file that exists is opened, and its first write step's check of the access is made,
// without writing; a missing one fails only when its creation would.
void check_output(Findings& findings, const char* what, std::string_view name, int open_statement,
                  const std::function<void(StepLog&)>& probe) {
    const FileForecast forecast = forecast_open(name);
    findings.about_file(forecast.path);
    const std::string line = std::string(what) + " " + in_double_quotes(forecast.path);
    // What a batch would refuse follows the line that says what stands there.
    const auto fact = [&](const std::string& text) {
        findings.fact(text);
        warn_of_batch_refusal(findings, forecast, true);
    };
    if (forecast.state == FileState::missing) {
        if (forecast.open_error != 0) {
            fact(line + " does not exist");
            findings.fail("cannot-open", open_statement, 0, std::strerror(forecast.open_error));
        } else {
            fact(line + " does not exist: the run creates it");
        }
        return;
    }
    if (forecast.state == FileState::pipe || forecast.state == FileState::special) {
        fact(line + " is not a regular file: the run writes to it as it is");
        return;
    }
    fact(line + " exists: the run writes over its content");
    StepLog log;
    const Failure failure = take_steps(log, probe);
    if (failure && failure->statement_number != 0) {
        findings.fail(failure_code(failure->statement_number, failure->kind),
                      failure->statement_number, 0, failure->reason);
    }
}

struct NamedFile {
    const char* what;
    std::string path;
};

}  // namespace

void check_outputs(Findings& findings, const ControlSettings& control) {
    findings.heading("Output files");
    const std::string_view output = control.output_file_name.view();
    check_output(findings, "output file", output, 79,
                 [output](StepLog& log) { probe_output_file(log, output); });
    check_output(findings, "extrema file", "minimum.out", 95, probe_extrema_file);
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
            findings.about_file(output.path);
            findings.warn("output-is-input",
                          std::string(output.what) + " " + in_double_quotes(output.path) +
                              " is also " + input.what +
                              ": the run reads it first and then writes over it");
        }
    }
}

}  // namespace fluxcal::check
