// SPDX-License-Identifier: BSD-3-Clause
// Reading one input file for the check, and what is said about every read step alike.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "check/record_text.h"
#include "check/sections.h"
#include "files/error_kind.h"
#include "files/run_failure.h"
#include "files/step_locus.h"
#include "files/unit_table.h"
#include "run/step_table.h"
#include "textin/read_observer.h"
#include "textout/free_format.h"
#include "textout/free_text.h"

namespace fluxcal::check {

namespace {

// A missing file is created empty by the run's open, whose first read then meets the end of
// the file; unless the open cannot create it.
void report_missing(Findings& findings, const FileForecast& forecast, int open_statement,
                    int first_read_statement) {
    // The creation itself would fail, before any read, so the failure is charged to the open
    // statement with the system's own text for the error.
    if (forecast.open_error != 0) {
        findings.fact(in_double_quotes(forecast.path) + " does not exist");
        findings.fail("cannot-open", open_statement, 0, std::strerror(forecast.open_error));
        return;
    }
    findings.fact(in_double_quotes(forecast.path) +
                  " does not exist: the run would create it empty");
    // Here the open succeeds, so the failure belongs to the first read statement and carries the
    // reason text of an end of file.
    findings.fail("missing-file", first_read_statement, 0,
                  error_kind_text(static_cast<int>(ErrorKind::end_of_file)));
}

}  // namespace

// The finding codes of the run errors that have one of their own.
constexpr std::pair<ErrorKind, std::string_view> kind_codes[] = {
    {ErrorKind::end_of_file, "end-of-file"},
    {ErrorKind::bad_value, "bad-value"},
    {ErrorKind::record_too_long, "record-too-long"},
    {ErrorKind::wrong_access_mode, "wrong-access-mode"},
    {ErrorKind::already_connected, "already-connected"},
};

// The table is asked first, so a kind listed there gets its code whatever the statement is. For
// other kinds the step decides: an open gives "cannot-open", while another kind of step, or a
// statement the step table does not hold, gives "system-error".
std::string_view failure_code(int statement, int kind) {
    for (const auto& [code_kind, code] : kind_codes) {
        if (static_cast<int>(code_kind) == kind) return code;
    }
    const RunStep* step = find_run_step(statement);
    return step != nullptr && step->kind == StepKind::open ? "cannot-open" : "system-error";
}

// Reads from the descriptor's current position, so a file just written through the same descriptor
// must be set back to its start first, as finish_check does.
std::string read_to_end(int descriptor) {
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t count = read(descriptor, chunk, sizeof chunk);
        if (count > 0) {
            text.append(chunk, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            // Only an interrupted read is tried again. The end of the file and any other error
            // both return what was gathered so far.
            return text;
        }
    }
}

namespace {

// Keeps what the reader tells of the steps in the log: each record entered, numbered from the
// file's start (a step that begins at byte 0, after the open or a rewind, starts again at record
// 1), and where each value stands.
class ReadingWatch : public ReadObserver {
  public:
    // Takes the place of the current observer and remembers it for the destructor to put back, so
    // nested watches must end in the reverse order of their start. A copy would put it back a
    // second time, hence the deleted copy operations.
    explicit ReadingWatch(StepLog& log) : log_(log), previous_(read_observer) {
        read_observer = this;
    }
    ~ReadingWatch() override { read_observer = previous_; }
    ReadingWatch(const ReadingWatch&) = delete;
    ReadingWatch& operator=(const ReadingWatch&) = delete;

    void step_begins(std::int64_t position) override {
        if (position == 0) record_ = 0;
    }
    void record_entered(std::string_view record) override {
        // The old count is the index and the new count the record's number: the first record goes
        // to index 0 and leaves record_ at 1, the number its values are given.
        const auto index = static_cast<std::size_t>(record_++);
        if (index < log_.records.size()) {
            // Reached when the file is read again from its start: the text is replaced in place,
            // so record numbers go on matching the log's indexes.
            log_.records[index].assign(record);
        } else {
            log_.records.emplace_back(record);
        }
    }
    // A value is tied to the newest step by raising that step's count alone. The values of one
    // step therefore stand side by side in the log, which step_values relies on when it counts up
    // from first_value.
    void value_begins(int item_number, std::size_t column) override {
        SeenValue value;
        value.item_number = item_number;
        value.record = record_;
        value.first = column;
        log_.values.push_back(value);
        if (!log_.steps.empty()) ++log_.steps.back().value_count;
    }
    // Completes the value that value_begins added last, so an end must follow its own begin. The
    // end record can be later than the first one. A value whose end is never told stays open, and
    // record_of takes it for the one the step failed at.
    void value_ends(int, std::size_t column, bool stored) override {
        SeenValue& value = log_.values.back();
        value.end_record = record_;
        value.end = column;
        value.ended = true;
        value.stored = stored;
    }

  private:
    StepLog& log_;
    ReadObserver* previous_;
    std::int64_t record_ = 0;
};

}  // namespace

// Runs the steps and turns a RunFailed thrown by them into the returned value, which stays empty
// when none was thrown. On both paths the units are given up afterwards, so the next reading does
// not meet units left connected by this one.
Failure take_steps(StepLog& log, const std::function<void(StepLog&)>& steps) {
    Failure failure;
    {
        // The inner block ends the watch and this guard before the units are closed below, so the
        // log holds only what the steps themselves did.
        const FailuresToCaller to_the_check;
        const ReadingWatch watch(log);
        try {
            steps(log);
        } catch (const RunFailed& failed) {
            failure = failed.failure();
        }
    }
    // What a reading leaves open (the spectrum's never closes) is given up without a write.
    close_all_units_quietly();
    release_all_units();
    end_step();
    return failure;
}

// The forecast decides whether the steps run at all. Only a regular file or a directory gets that
// far; in the other states the finding is made here and the log stays empty.
InputReading::InputReading(Findings& findings, std::string_view name, int open_statement,
                           int first_read_statement, const std::function<void(StepLog&)>& steps)
    : forecast_(forecast_open(name)) {
    warn_of_batch_refusal(findings, forecast_, false);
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
    // Set before the steps run, so a reading that fails part way still counts as read.
    read_ = true;
    failure_ = take_steps(log_, steps);
}

// The failed step is the newest one in the log if it has no end yet. When that step did end, the
// failure came later, and null sends report_failure to the statement number in the failure itself.
const StepEntry* InputReading::failed_step() const {
    const StepEntry* last = log_.last();
    if (!failure_ || last == nullptr || last->end >= 0) return nullptr;
    return last;
}

std::string InputReading::message() const {
    return failure_ ? failure_->reason : std::string();
}

// Returns false only when there is no failure. That includes a file that was not read, about which
// the constructor has already spoken.
bool InputReading::report_failure(Findings& findings) const {
    if (const StepEntry* failed = failed_step()) {
        findings.fail(failure_code(failed->statement, failure_->kind), failed->statement,
                      failed->index, message(), record_of(*failed));
        // A decimal comma may be what made the step fail. With the step known to have failed,
        // decimal_comma does not ask for a number left over after the last value.
        warn_decimal_comma(findings, *this, *failed, true);
        return true;
    }
    if (!failure_) return false;
    // A step the log does not hold (a close): the failure names it itself.
    if (const int statement = failure_->statement_number; statement != 0) {
        findings.fail(failure_code(statement, failure_->kind), statement, 0, message());
    } else {
        // Without a statement number no step of the run can be blamed, so the check is reported as
        // incomplete instead.
        findings.fail_to_check("check-incomplete",
                               "reading " + in_double_quotes(forecast_.path) + ": " + message());
    }
    return true;
}

// Item n stands at index n - 1, where decimal_comma looks it up. An unknown statement gives an
// empty list, with which no comma is found.
std::vector<bool> numeric_items(int statement) {
    std::vector<bool> numeric;
    if (const RunStep* step = find_run_step(statement)) {
        for (std::size_t i = 0; i < step->item_count; ++i)
            numeric.push_back(step->items[i].kind != StepItemKind::text);
    }
    return numeric;
}

Place InputReading::record_of(const StepEntry& entry) const {
    const std::vector<ValueText> values = step_values(log_, entry);
    if (values.empty()) return {};
    const SeenValue& last = log_.values[entry.first_value + entry.value_count - 1];
    if (!last.ended) return values.back().place;  // the value the step failed at
    // The last value ended, so the step failed after it: only the record is given, and the zero
    // columns stand for none.
    return {values.back().place.record, 0, 0};
}

// For a step with one numeric item and the record "3,5", the value read is "3" and ",5" is left.
// Since "5" begins like a number, the warning quotes "3,5" at columns 1 to 3. Returns whether it
// warned.
bool warn_decimal_comma(Findings& findings, const InputReading& reading, const StepEntry& entry,
                        bool step_failed, int more) {
    const auto comma = decimal_comma(step_values(reading.log(), entry),
                                     numeric_items(entry.statement), step_failed);
    if (!comma) return false;
    const std::string_view written = comma->written;
    const Place place = comma->place;
    std::string warning = in_double_quotes(written) + " looks like a decimal comma (" +
                          step_in_words(entry.statement, entry.index) +
                          "): a comma separates two values, so the step takes the digits before "
                          "it as one value and goes on with the rest; write a decimal point";
    if (more > 0) warning += " (and so in " + std::to_string(more) + " more records)";
    findings.warn("decimal-comma", warning, place);
    return true;
}

// Looks at the steps from first up to but not including last, all taken as not failed. Only the
// first comma is shown and the others are counted: with commas in three steps, the one warning
// ends with "2 more records".
void warn_decimal_commas(Findings& findings, const InputReading& reading, const StepEntry* first,
                         const StepEntry* last) {
    const StepEntry* found = nullptr;
    int more = 0;
    for (const StepEntry* entry = first; entry != last; ++entry) {
        const bool comma = decimal_comma(step_values(reading.log(), *entry),
                                         numeric_items(entry->statement), false)
                               .has_value();
        if (comma && found == nullptr) {
            found = entry;
        } else if (comma) {
            ++more;
        }
    }
    if (found != nullptr) {
        warn_decimal_comma(findings, reading, *found, false, more);
    }
}

// The formatter's result bounds the text, so the buffer needs no closing zero.
std::string real_text(float value) {
    char text[free_text_room];
    return std::string(text, format_free_real(value, text));
}

std::string integer_item_text(std::int32_t value) {
    char text[free_text_room];
    return std::string(text, format_free_integer(value, text));
}

// A blank goes before each item, the first included: "1" and "2" give " 1 2", and no items give an
// empty line.
std::string free_line(std::initializer_list<std::string> items) {
    std::string line;
    for (const std::string& item : items) {
        line += ' ';
        line += item;
    }
    return line;
}

}  // namespace fluxcal::check
