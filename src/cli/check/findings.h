// SPDX-License-Identifier: BSD-3-Clause
// The lines a check prints for one directory, and what they add up to: nothing to say, warnings,
// or a step the run would fail at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fluxcal {

// Exit statuses of the check.
inline constexpr int check_clean = 0;
inline constexpr int check_warnings = 1;
inline constexpr int check_fails = 2;

class Findings {
  public:
    void heading(std::string_view text);  // a section's title, at the margin
    void fact(std::string_view text);     // what was read, indented
    void warn(std::string_view text);     // a likely mistake the run takes without complaint

    // A step the run would fail at, with the message of its report. Of several, the first in the
    // order of the run is the one it meets (statement numbers rise in that order).
    void fail(int statement, std::int32_t index, std::string_view message);

    // An input that is a named pipe, which the check does not read: the run would wait there
    // until some process writes into it, and read only what that process writes.
    void wait_for_writer(std::string_view path);

    // A reading that ended without a step to blame (the check itself could not go on).
    void fail_to_check(std::string_view text);

    int status() const;

    // The lines, closed by the result line.
    std::string text() const;

  private:
    std::string lines_;
    int warnings_ = 0;
    int failures_ = 0;
    int first_statement_ = 0;
    std::string first_failure_;
    std::string first_pipe_;
};

// Text between double quotes.
std::string quoted(std::string_view text);

// The text without its trailing blanks.
std::string_view trimmed(std::string_view text);

}  // namespace fluxcal
