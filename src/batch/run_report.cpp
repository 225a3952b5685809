// SPDX-License-Identifier: BSD-3-Clause
#include "batch/run_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "batch/signals.h"
#include "files/report_output.h"
#include "run/step_table.h"

namespace fluxcal::batch {

namespace {

// The first words of the line that tells why a run ended: a run error, a floating-point
// signal, refused memory, an internal error.
constexpr std::string_view run_error_start = "Zelkor runtime error: ";
constexpr std::array<std::string_view, 4> message_starts = {
    run_error_start, "Floating point exception: ", "Operating system error: ", "Internal Error: "};

constexpr std::string_view locus_start = "At line ";
constexpr std::string_view locus_source = " of file fluxcal";
constexpr std::string_view unit_start = " (Unit ";

constexpr std::string_view no_report = "no report in fluxcal.log";

// A report is a few short lines; the end of the log is enough to hold it.
constexpr off_t tail_size = 65536;

bool is_message_line(std::string_view line) {
    return std::any_of(message_starts.begin(), message_starts.end(),
                       [line](std::string_view start) { return line.starts_with(start); });
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// "At line 61 of file fluxcal (Unit 26 \"star.dat   \")": the statement and, when the line
// names one, the file; false for a line of any other form.
bool parse_locus(std::string_view line, RunReport& report) {
    if (!line.starts_with(locus_start)) return false;
    line.remove_prefix(locus_start.size());
    // The run writes a statement number without leading zeros.
    if (line.starts_with('0')) return false;
    int statement = 0;
    const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), statement);
    if (error != std::errc{} || statement <= 0) return false;
    line.remove_prefix(static_cast<std::size_t>(stop - line.data()));
    if (!line.starts_with(locus_source)) return false;
    line.remove_prefix(locus_source.size());
    report.statement = statement;
    // The unit's number, then the name between quotes, which may hold quotes of its own: an
    // opening quote and, after it, a closing one (a lone quote is both, and names nothing).
    const std::size_t open = line.find(" \"");
    if (!line.starts_with(unit_start) || open == std::string_view::npos || line.size() < open + 4 ||
        !line.ends_with("\")")) {
        return true;
    }
    std::string_view name = line.substr(open + 2, line.size() - open - 4);
    const std::size_t last = name.find_last_not_of(' ');
    name = last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
    report.has_file = true;
    report.file = std::string(name);
    return true;
}

std::string read_tail(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || status.st_size <= 0) return {};
    const off_t start = status.st_size > tail_size ? status.st_size - tail_size : 0;
    std::string text(static_cast<std::size_t>(status.st_size - start), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t count = pread(descriptor, text.data() + filled, text.size() - filled,
                                    start + static_cast<off_t>(filled));
        if (count <= 0) break;
        filled += static_cast<std::size_t>(count);
    }
    text.resize(filled);
    return text;
}

}  // namespace

RunReport parse_run_report(std::string_view log) {
    const std::vector<std::string_view> lines = split_lines(log);
    RunReport report;
    const auto message = std::find_if(lines.rbegin(), lines.rend(), is_message_line);
    const auto last_text = std::find_if(lines.rbegin(), lines.rend(),
                                        [](std::string_view line) { return !line.empty(); });
    report.message_line = message != lines.rend()     ? std::string(*message)
                          : last_text != lines.rend() ? std::string(*last_text)
                                                      : std::string(no_report);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (parse_locus(*line, report)) break;
    }
    return report;
}

RunReport read_run_report(int log_descriptor) {
    return parse_run_report(read_tail(log_descriptor));
}

std::string failure_text(const RunReport& report) {
    if (report.statement == 0) return ": " + escaped(report.message_line);
    std::string words = step_in_any_words(report.statement);
    // A file the step's words name already (fluxcal.in, minimum.out) is not named twice.
    if (report.has_file && !report.file.empty() && !words.ends_with(report.file)) {
        words += " of " + escaped(report.file);
    }
    std::string_view message = report.message_line;
    if (message.starts_with(run_error_start)) message.remove_prefix(run_error_start.size());
    return " at statement " + std::to_string(report.statement) + " (" + words +
           "): " + escaped(message);
}

std::string killed_by_signal_text(int signal_number) {
    return "killed by signal " + std::to_string(signal_number) + " (" + signal_name(signal_number) +
           ")";
}

}  // namespace fluxcal::batch
