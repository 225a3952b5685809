// SPDX-License-Identifier: BSD-3-Clause
#include "cli/check/findings.h"

#include "cli/check/step_words.h"

namespace fluxcal {

// The empty line goes in front of the title, so sections stand apart without the previous one
// having to close itself; text() sets off its result line in the same way.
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

void Findings::warn(std::string_view text) {
    ++warnings_;
    lines_ += "  warning: ";
    lines_ += text;
    lines_ += "\n";
}

void Findings::fail(int statement, std::int32_t index, std::string_view message) {
    const std::string step =
        "statement " + std::to_string(statement) + ", " + step_in_words(statement, index);
    lines_ += "  the run would fail at " + step + ": " + std::string(message) + "\n";
    ++failures_;
    // Failures may arrive out of run order, so the lowest statement number wins and the first one
    // reported stays on a tie: after failures at statements 30, 20 and 20, the result names the
    // first of the two at 20. The empty test comes first because first_statement_ means nothing
    // until a failure has been stored.
    if (first_failure_.empty() || statement < first_statement_) {
        first_statement_ = statement;
        first_failure_ = step;
    }
}

void Findings::wait_for_writer(std::string_view path) {
    warn(quoted(path) +
         " is a named pipe, which the check does not read: the run would wait "
         "for a process to write into it");
    // The pipe already counts as a warning through warn(); its name is kept besides, so that
    // text() can say where the run would wait.
    if (first_pipe_.empty()) first_pipe_ = std::string(path);
}

void Findings::fail_to_check(std::string_view text) {
    // Counted as a failure but with first_failure_ left alone, which is how text() tells a check
    // that broke off from a step known to fail.
    ++failures_;
    lines_ += "  the check could not go on: ";
    lines_ += text;
    lines_ += "\n";
}

int Findings::status() const {
    if (failures_ > 0) return check_fails;
    return warnings_ > 0 ? check_warnings : check_clean;
}

std::string Findings::text() const {
    std::string result;
    if (!first_failure_.empty()) {
        result = "the run would fail at " + first_failure_;
    } else if (failures_ > 0) {
        result = "the check could not read every input";
    } else if (!first_pipe_.empty()) {
        // Tested before the plain warnings because a pipe raises warnings_ too, and the last
        // branch would then claim that nothing stops the run.
        result = std::to_string(warnings_) + (warnings_ == 1 ? " warning" : " warnings") +
                 "; the run would wait for a process to write into " + quoted(first_pipe_);
    } else if (warnings_ > 0) {
        result = std::to_string(warnings_) + (warnings_ == 1 ? " warning" : " warnings") +
                 "; nothing stops the run";
    } else {
        result = "nothing to say; the run would go through";
    }
    return lines_ + "\nResult: " + result + ".\n";
}

std::string quoted(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    // Only spaces are cut, not tabs or line feeds. The result is a view into the caller's text and
    // lives no longer than it.
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

}  // namespace fluxcal
