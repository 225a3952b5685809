// SPDX-License-Identifier: BSD-3-Clause
// What a check finds in one directory: the lines a person reads, and each finding with its
// stable code, its severity and where it stands, for a program to act on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fluxcal::check {

// error: the run would fail; warning: the run succeeds but a value is probably not what was
// meant; note: the run does what the input says, shown for information only.
enum class Severity { error, warning, note };

// Where in its file a finding stands: a record from 1 and its columns from 1 to the last,
// inclusive; 0 where the finding has no such place.
struct Place {
    std::int64_t record = 0;
    std::int64_t first_column = 0;
    std::int64_t last_column = 0;
};

struct Finding {
    std::string code;  // kebab-case, stable: "decimal-comma", "end-of-file", ...
    Severity severity = Severity::warning;
    std::string file;  // the file it is about, as the run names it; empty for none
    Place place;
    int statement = 0;  // the step it is about, 0 for none
    std::string step;   // that step in words
    std::string message;
};

class Findings {
  public:
    void heading(std::string_view text);  // a section's title, at the margin
    void fact(std::string_view text);     // what was read, indented

    // The file the findings after this are about.
    void about_file(std::string_view file) { file_ = file; }

    void warn(std::string_view code, std::string_view text, Place place = {});
    void note(std::string_view code, std::string_view text, Place place = {});

    // A step the run would fail at, with the message of its report. Of several, the first in the
    // order of the run is the one it meets (statement numbers rise in that order).
    void fail(std::string_view code, int statement, std::int64_t index, std::string_view message,
              Place place = {});

    // An input that is a named pipe, which the check does not read: the run would wait there
    // until some process writes into it, and read only what that process writes.
    void wait_for_writer(std::string_view path);

    // A reading that ended without a step to blame (the check itself could not go on).
    void fail_to_check(std::string_view code, std::string_view text);

    int status() const;

    // What the findings add up to, in a sentence without its full stop.
    std::string result() const;
    // The lines, closed by the result line.
    std::string text() const;
    const std::vector<Finding>& all() const { return findings_; }

  private:
    void add(std::string_view code, Severity severity, std::string_view text, Place place);

    std::string lines_;
    std::string file_;
    std::vector<Finding> findings_;
    int warnings_ = 0;
    int failures_ = 0;
    int first_statement_ = 0;
    std::string first_failure_;
    std::string first_pipe_;
};

// One line of JSON (no line feed) for a directory's check: its name, status, result line and
// findings. A directory that could not be entered has only that finding.
std::string findings_json(std::string_view directory, const Findings& findings);

// Text between double quotes.
std::string in_double_quotes(std::string_view text);

// The text without its trailing blanks.
std::string_view trimmed(std::string_view text);

}  // namespace fluxcal::check
