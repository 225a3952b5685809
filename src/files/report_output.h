// SPDX-License-Identifier: BSD-3-Clause
// Writing the command's own lines: the batch's report, the check's findings, help and errors.
#pragma once

#include <string>
#include <string_view>

namespace fluxcal {

// Writes all of the text, repeating after a partial or interrupted write. False, with errno
// set, when the descriptor refuses the rest.
bool write_text(int descriptor, std::string_view text);

// A text as one line can show it: control bytes become \xHH, so that no line is split and no
// control sequence reaches a terminal.
std::string escaped(std::string_view text);

// A name between apostrophes, escaped, with the apostrophe and the backslash also as \xHH, so
// that no name can close its quotes early and pass the rest of a line off as the tool's own.
std::string quoted(std::string_view name);

// The status of a command whose report could not be written for `error_number`: at least 2,
// after a line on standard error that says so (where standard error can take it).
int lost_report_status(int status, int error_number);

// Standard output as a report a user reads: the first write that fails is kept, so that the
// command ends as a failure rather than as if its report had been read.
class ReportOutput {
  public:
    explicit ReportOutput(int descriptor = 1) : descriptor_(descriptor) {}
    int descriptor() const { return descriptor_; }
    void write(std::string_view text);
    bool failed() const { return error_ != 0; }
    // The command's status: when a write failed, at least 2, and a line on standard error that
    // says so (where standard error can take it).
    int final_status(int status) const;

  private:
    int descriptor_;
    int error_ = 0;
};

}  // namespace fluxcal
