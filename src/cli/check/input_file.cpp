// SPDX-License-Identifier: BSD-3-Clause
// Reading one input file for the check, and what is said about every read step alike.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "cli/check/record_text.h"
#include "cli/check/sections.h"
#include "cli/check/step_words.h"
#include "files/error_kind.h"
#include "textout/free_format.h"
#include "textout/free_text.h"

namespace fluxcal {

namespace {

// Files up to this size are kept in memory for the text checks; larger ones go without them.
constexpr off_t text_check_limit = off_t{64} << 20;

// The file's bytes, for the text checks; empty when they cannot be read or are too many.
std::string file_bytes(const std::string& path) {
    std::string bytes;
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return bytes;
    struct stat status;
    if (fstat(descriptor, &status) == 0 && status.st_size <= text_check_limit)
        bytes = read_to_end(descriptor);
    close(descriptor);
    return bytes;
}

// Room for the log of a file's steps: a read step takes at least two bytes ("/" and its line
// feed), which bounds their number.
std::size_t step_entries(const std::string& path, std::size_t fixed_entries) {
    struct stat status;
    const off_t size = stat(path.c_str(), &status) == 0 ? status.st_size : 0;
    return fixed_entries + static_cast<std::size_t>(size / 2);
}

// A missing file is created empty by the run's open, whose first read then meets the end of
// the file; unless the open cannot create it.
void report_missing(Findings& findings, const FileForecast& forecast, int open_statement,
                    int first_read_statement) {
    if (forecast.open_error != 0) {
        findings.fact(quoted(forecast.path) + " does not exist");
        findings.fail(open_statement, 0, std::strerror(forecast.open_error));
        return;
    }
    findings.fact(quoted(forecast.path) + " does not exist: the run would create it empty");
    findings.fail(first_read_statement, 0,
                  error_kind_text(static_cast<int>(ErrorKind::end_of_file)));
}

}  // namespace

InputReading::InputReading(Findings& findings, std::string_view name, int open_statement,
                           int first_read_statement, const std::function<void(ReadingLog&)>& steps,
                           std::size_t entries)
    : forecast_(forecast_open(name)) {
    if (forecast_.state == FileState::missing) {
        report_missing(findings, forecast_, open_statement, first_read_statement);
        return;
    }
    // Reading a named pipe would take its data away from the run, and wait for its writer.
    if (forecast_.state == FileState::pipe) {
        findings.wait_for_writer(forecast_.path);
        return;
    }
    if (forecast_.state == FileState::special) {
        findings.warn(quoted(forecast_.path) + " is a device, which the check does not read");
        return;
    }
    bytes_ = file_bytes(forecast_.path);
    shared_ = std::make_unique<SharedLog>(step_entries(forecast_.path, entries));
    end_ = run_reading_child(shared_->log(), steps);
}

const StepEntry* InputReading::failed_step() const {
    const StepEntry* last = log().last();
    if (end_.status == 0 || last == nullptr || last->end >= 0) return nullptr;
    return last;
}

std::string InputReading::message() const {
    return report_message(end_.report);
}

std::string_view InputReading::step_text(const StepEntry& entry) const {
    const auto start = static_cast<std::size_t>(entry.start);
    if (start >= bytes_.size()) return {};
    const std::string_view rest = std::string_view(bytes_).substr(start);
    if (entry.end < entry.start) return first_filled_record(rest);
    return rest.substr(0, static_cast<std::size_t>(entry.end - entry.start));
}

bool InputReading::report_failure(Findings& findings) const {
    if (const StepEntry* failed = failed_step()) {
        findings.fail(failed->statement, failed->index, message());
        warn_decimal_comma(findings, step_text(*failed), *failed, true);
        return true;
    }
    if (end_.status != 0) {
        findings.fail_to_check("reading " + quoted(forecast_.path) + " ended with status " +
                               std::to_string(end_.status) + ": " + message());
        return true;
    }
    return false;
}

std::vector<bool> numeric_items(int statement) {
    switch (statement) {
        case 31:
        case 33:
            return {true};
        case 39:
            return {true, true, true, true};
        case 43:
        case 67:
            return {true, true};
        case 61:
            return {true, false, false, false, true, false, true, false, true, false};
        default:
            return {false};
    }
}

bool warn_decimal_comma(Findings& findings, std::string_view text, const StepEntry& entry,
                        bool step_failed, int more) {
    const auto written = decimal_comma(text, numeric_items(entry.statement), step_failed);
    if (!written) return false;
    std::string warning = quoted(*written) + " looks like a decimal comma (" +
                          step_in_words(entry.statement, entry.index) +
                          "): a comma separates two values, so the step takes the digits before "
                          "it as one value and goes on with the rest; write a decimal point";
    if (more > 0) warning += " (and so in " + std::to_string(more) + " more records)";
    findings.warn(warning);
    return true;
}

void warn_decimal_commas(Findings& findings, const InputReading& reading, const StepEntry* first,
                         const StepEntry* last) {
    const StepEntry* found = nullptr;
    int more = 0;
    for (const StepEntry* entry = first; entry != last; ++entry) {
        const bool comma =
            decimal_comma(reading.step_text(*entry), numeric_items(entry->statement), false)
                .has_value();
        if (comma && found == nullptr) {
            found = entry;
        } else if (comma) {
            ++more;
        }
    }
    if (found != nullptr) {
        warn_decimal_comma(findings, reading.step_text(*found), *found, false, more);
    }
}

std::string real_text(float value) {
    char text[free_text_room];
    return std::string(text, format_free_real(value, text));
}

std::string integer_item_text(std::int32_t value) {
    char text[free_text_room];
    return std::string(text, format_free_integer(value, text));
}

std::string free_line(std::initializer_list<std::string> items) {
    std::string line;
    for (const std::string& item : items) {
        line += ' ';
        line += item;
    }
    return line;
}

}  // namespace fluxcal
