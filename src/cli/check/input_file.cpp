// SPDX-License-Identifier: BSD-3-Clause
// Reading one input file for the check, and what is said about every read step alike.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "cli/check/record_text.h"
#include "cli/check/sections.h"
#include "files/error_kind.h"
#include "run/step_table.h"
#include "textout/free_format.h"
#include "textout/free_text.h"

namespace fluxcal::cli {

namespace {

// Files up to this size are kept in memory for the text checks; larger ones go without them.
constexpr off_t text_check_limit = off_t{64} << 20;

// The file's bytes, for the text checks; empty when they cannot be read or are too many.
std::string file_bytes(const std::string& path) {
    std::string bytes;
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return bytes;
    struct stat status;
    // The size is asked of the open descriptor, so it belongs to the very file that is read next.
    // A larger file leaves the bytes empty, and step_text() then gives an empty text for its
    // steps.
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
    // A file of 1000 bytes with 5 fixed entries gets room for 505. When the size cannot be had,
    // only the fixed entries remain.
    return fixed_entries + static_cast<std::size_t>(size / 2);
}

// A missing file is created empty by the run's open, whose first read then meets the end of
// the file; unless the open cannot create it.
void report_missing(Findings& findings, const FileForecast& forecast, int open_statement,
                    int first_read_statement) {
    if (forecast.open_error != 0) {
        findings.fact(in_double_quotes(forecast.path) + " does not exist");
        findings.fail("cannot-open", open_statement, 0, std::strerror(forecast.open_error));
        return;
    }
    findings.fact(in_double_quotes(forecast.path) +
                  " does not exist: the run would create it empty");
    // The failure is put on the first read and not on the open, since the open succeeds by
    // creating the file.
    findings.fail("missing-file", first_read_statement, 0,
                  error_kind_text(static_cast<int>(ErrorKind::end_of_file)));
}

bool starts_with_any(std::string_view message, std::initializer_list<std::string_view> starts) {
    for (const std::string_view start : starts) {
        if (message.starts_with(start)) return true;
    }
    return false;
}

}  // namespace

// Sorts a failure by the message of its report, with the statement consulted only when no message
// matches. The exact comparisons rely on error_kind_text() giving the same wording that the report
// carries.
std::string_view failure_code(int statement, std::string_view message) {
    if (message == error_kind_text(static_cast<int>(ErrorKind::end_of_file))) return "end-of-file";
    if (message == error_kind_text(static_cast<int>(ErrorKind::record_too_long)))
        return "record-too-long";
    if (message.starts_with("Cannot write to file") || message.starts_with("Cannot read from file"))
        return "wrong-access-mode";
    if (message == error_kind_text(static_cast<int>(ErrorKind::already_connected)))
        return "already-connected";
    // Compared by their beginnings, so whatever follows these words in the message does not
    // matter.
    if (starts_with_any(message,
                        {"Bad integer", "Integer overflow", "Bad real", "Bad infinity",
                         "Bad not-a-number", "Zero repeat", "Repeat count overflow", "Read type"}))
        return "bad-value";
    // For a message not matched above, the kind of step decides: an open gives cannot-open, and
    // another step, or a statement the table does not hold, gives system-error.
    const RunStep* step = find_run_step(statement);
    return step != nullptr && step->kind == StepKind::open ? "cannot-open" : "system-error";
}

namespace {}  // namespace

// Does the whole reading at construction: forecasts what the open would find, then lets a child
// take the steps. A missing file, a pipe or a device is reported to the findings and ends it
// early, with no child started and no log made.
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
        findings.warn("input-not-read", in_double_quotes(forecast_.path) +
                                            " is a device, which the check does not read");
        return;
    }
    bytes_ = file_bytes(forecast_.path);
    // The log has to exist before the child starts, because its memory is shared only with
    // children started after it.
    shared_ = std::make_unique<SharedLog>(step_entries(forecast_.path, entries));
    end_ = run_reading_child(shared_->log(), steps);
}

const StepEntry* InputReading::failed_step() const {
    const StepEntry* last = log().last();
    // A step is to blame only when the child ended with a nonzero status and its last entry still
    // has the end of -1 it began with. If the last step did finish, the child ended for another
    // reason, and report_failure() treats that as a check that could not go on.
    if (end_.status == 0 || last == nullptr || last->end >= 0) return nullptr;
    return last;
}

std::string InputReading::message() const {
    return report_message(end_.report);
}

// The part of the file one step read, as a view into bytes_. Empty when the step began at or past
// the end of the kept bytes, which includes a file that was not kept.
std::string_view InputReading::step_text(const StepEntry& entry) const {
    const auto start = static_cast<std::size_t>(entry.start);
    if (start >= bytes_.size()) return {};
    const std::string_view rest = std::string_view(bytes_).substr(start);
    // A step that did not end has no end position, so the first filled record from its start
    // stands for its text. A finished step from 10 to 25 gives the 15 bytes 10 to 24.
    if (entry.end < entry.start) return first_filled_record(rest);
    return rest.substr(0, static_cast<std::size_t>(entry.end - entry.start));
}

bool InputReading::report_failure(Findings& findings) const {
    // The failed step is looked for first, since it lets the finding name a statement; a bare
    // nonzero status can only say that the reading ended. False means the child ended with status
    // 0.
    if (const StepEntry* failed = failed_step()) {
        findings.fail(failure_code(failed->statement, message()), failed->statement, failed->index,
                      message(), record_of(*failed));
        warn_decimal_comma(findings, *this, step_text(*failed), *failed, true);
        return true;
    }
    if (end_.status != 0) {
        findings.fail_to_check("check-incomplete", "reading " + in_double_quotes(forecast_.path) +
                                                       " ended with status " +
                                                       std::to_string(end_.status) + ": " +
                                                       message());
        return true;
    }
    return false;
}

// One flag for each item of the statement, in the order of the step table, true for anything but
// text; empty for a statement the table does not hold.
std::vector<bool> numeric_items(int statement) {
    std::vector<bool> numeric;
    if (const RunStep* step = find_run_step(statement)) {
        for (std::size_t i = 0; i < step->item_count; ++i)
            numeric.push_back(step->items[i].kind != StepItemKind::text);
    }
    return numeric;
}

// Finds the record and columns of a piece of the file by its address, so the argument must be a
// view into bytes_ and not a copy; one from elsewhere gives an empty place. In "1 2\n3,5 4\n" the
// piece "3,5" starts at offset 4, after one line feed, and so is record 2, columns 1 to 3.
Place InputReading::place_of(std::string_view inside) const {
    const std::string_view all = bytes_;
    if (inside.data() < all.data() || inside.data() > all.data() + all.size()) return {};
    const auto offset = static_cast<std::size_t>(inside.data() - all.data());
    const std::string_view before = all.substr(0, offset);
    const std::size_t line_start = before.rfind('\n') + 1;  // 0 when there is no line feed
    const auto record =
        1 + static_cast<std::int64_t>(std::count(before.begin(), before.end(), '\n'));
    const auto first = static_cast<std::int64_t>(offset - line_start) + 1;
    const auto length = static_cast<std::int64_t>(inside.size());
    // Columns count from 1 and the last is included; an empty piece takes its first column as its
    // last.
    return {record, first, length > 0 ? first + length - 1 : first};
}

Place InputReading::record_of(const StepEntry& entry) const {
    const std::string_view text = step_text(entry);
    // Blanks and line feeds are skipped first, so that a step beginning on empty lines is placed
    // at the record that holds its data. The zero columns leave the place at the record as a
    // whole.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return {place_of(text.substr(first)).record, 0, 0};
}

bool warn_decimal_comma(Findings& findings, const InputReading& reading, std::string_view text,
                        const StepEntry& entry, bool step_failed, int more) {
    const auto written = decimal_comma(text, numeric_items(entry.statement), step_failed);
    if (!written) return false;
    // The place is found by address, so the text passed in has to come from step_text() of this
    // same reading.
    const Place place = reading.place_of(*written);
    std::string warning = in_double_quotes(*written) + " looks like a decimal comma (" +
                          step_in_words(entry.statement, entry.index) +
                          "): a comma separates two values, so the step takes the digits before "
                          "it as one value and goes on with the rest; write a decimal point";
    if (more > 0) warning += " (and so in " + std::to_string(more) + " more records)";
    findings.warn("decimal-comma", warning, place);
    return true;
}

// Gives one warning for the entries from first up to but not including last: the first comma is
// quoted and the others are only counted. With commas in 3 of 100 entries, the warning quotes one
// and mentions 2 more.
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
        // Asks again with the same arguments as the loop, step_failed being false in both, so the
        // comma found there is found here.
        warn_decimal_comma(findings, reading, reading.step_text(*found), *found, false, more);
    }
}

std::string real_text(float value) {
    char text[free_text_room];
    // The extent of the text comes from what the formatter returns, so the buffer needs no
    // terminating NUL.
    return std::string(text, format_free_real(value, text));
}

std::string integer_item_text(std::int32_t value) {
    char text[free_text_room];
    return std::string(text, format_free_integer(value, text));
}

// Each item gets a blank before it, the first one too: the items 1 and 2 give " 1 2", and no items
// give an empty line.
std::string free_line(std::initializer_list<std::string> items) {
    std::string line;
    for (const std::string& item : items) {
        line += ' ';
        line += item;
    }
    return line;
}

}  // namespace fluxcal::cli
