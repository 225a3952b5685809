// SPDX-License-Identifier: BSD-3-Clause
#include "check/findings.h"

#include "check/check_status.h"
#include "run/step_table.h"

namespace fluxcal::check {

// Gathers a check's results in two forms side by side: the text a person reads and a list of
// records for programs. Headings and facts go to the text alone, while warnings, notes and
// failures go to both. Each record takes the file last named by about_file, so that call must come
// before the findings it covers. The counts and the first failure kept along the way are what
// status() and result() judge by.
void Findings::heading(std::string_view text) {
    lines_ += "\n";
    lines_ += text;
    lines_ += "\n";
}

void Findings::fact(std::string_view text) {
    lines_ += "  ";
    lines_ += text;
    lines_ += "\n";
}

// Only stores the record; the lines and counts are the callers' part. The views are copied into
// strings, so temporaries may be passed.
void Findings::add(std::string_view code, Severity severity, std::string_view text, Place place) {
    Finding finding;
    finding.code = code;
    finding.severity = severity;
    finding.file = file_;
    finding.place = place;
    finding.message = text;
    findings_.push_back(std::move(finding));
}

void Findings::warn(std::string_view code, std::string_view text, Place place) {
    ++warnings_;
    lines_ += "  warning: ";
    lines_ += text;
    lines_ += "\n";
    add(code, Severity::warning, text, place);
}

// Raises no count, so a check with notes alone still ends as check_clean.
void Findings::note(std::string_view code, std::string_view text, Place place) {
    lines_ += "  note: ";
    lines_ += text;
    lines_ += "\n";
    add(code, Severity::note, text, place);
}

void Findings::fail(std::string_view code, int statement, std::int64_t index,
                    std::string_view message, Place place) {
    const std::string words = step_in_words(statement, index);
    const std::string step = "statement " + std::to_string(statement) + ", " + words;
    lines_ += "  the run would fail at " + step + ": " + std::string(message) + "\n";
    ++failures_;
    // The lowest statement wins whatever the order of the calls: failures at 41, 38 and 39 leave
    // 38. On a tie the earlier call stays.
    if (first_failure_.empty() || statement < first_statement_) {
        first_statement_ = statement;
        first_failure_ = step;
    }
    add(code, Severity::error, message, place);
    // add() has just pushed this record, so back() is the one to complete; nothing may be pushed
    // in between.
    findings_.back().statement = statement;
    findings_.back().step = words;
}

void Findings::wait_for_writer(std::string_view path) {
    warn("input-not-read", in_double_quotes(path) +
                               " is a named pipe, which the check does not read: the run would "
                               "wait for a process to write into it");
    if (first_pipe_.empty()) first_pipe_ = std::string(path);
}

// Counts as a failure but leaves first_failure_ empty, which is how result() tells it from a step
// the run would fail at.
void Findings::fail_to_check(std::string_view code, std::string_view text) {
    ++failures_;
    lines_ += "  the check could not go on: ";
    lines_ += text;
    lines_ += "\n";
    add(code, Severity::error, text, {});
}

int Findings::status() const {
    if (failures_ > 0) return check_fails;
    return warnings_ > 0 ? check_warnings : check_clean;
}

// The gravest outcome is tested first. A pipe has been counted by warn() too, so one pipe and one
// other warning read "2 warnings; the run would wait ...".
std::string Findings::result() const {
    if (!first_failure_.empty()) return "the run would fail at " + first_failure_;
    if (failures_ > 0) return "the check could not read every input";
    if (!first_pipe_.empty()) {
        return std::to_string(warnings_) + (warnings_ == 1 ? " warning" : " warnings") +
               "; the run would wait for a process to write into " + in_double_quotes(first_pipe_);
    }
    if (warnings_ > 0) {
        return std::to_string(warnings_) + (warnings_ == 1 ? " warning" : " warnings") +
               "; nothing stops the run";
    }
    return "nothing to say; the run would go through";
}

std::string Findings::text() const {
    return lines_ + "\nResult: " + result() + ".\n";
}

std::string in_double_quotes(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

// Gives a view into the caller's text, which must outlive it. Empty or all-blank text gives an
// empty view; for "ab  " the last non-blank is at 1, so two characters remain.
std::string_view trimmed(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

}  // namespace fluxcal::check
