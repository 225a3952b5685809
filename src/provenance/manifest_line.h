// SPDX-License-Identifier: BSD-3-Clause
// One line of a manifest: the record of one run in one directory as a JSON object, and its
// append to the manifest file.
#pragma once

#include <string>

#include "provenance/run_record.h"

namespace fluxcal::provenance {

// The status a run's wait status stands for: its exit status, or 128 plus the number of the
// signal that ended it.
int run_status(int wait_status);

// The line, its line feed included, of the run in the directory (named as the caller was given
// it, open on `directory_descriptor`), which ended with `status`. The outputs are digested now,
// after the run's end; the inputs read to the end of the run were digested at their close.
std::string manifest_line(const std::string& directory, int directory_descriptor, int status,
                          const RunRecord& record);

// The manifest file opened for appending (created when missing), or -1 with errno set.
int open_manifest(const std::string& path);

// Appends the line with one write(2) on the append descriptor: lines of runs that end at the same
// moment never interleave, and a line is in the file whole or not at all. False, with errno
// set, when the write fails or takes only part of the line.
bool append_manifest_line(int manifest, const std::string& line);

}  // namespace fluxcal::provenance
