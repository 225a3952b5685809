// SPDX-License-Identifier: BSD-3-Clause
// The record of one run as the run itself keeps it: in the run's process, the files layer's
// watch writes a note into a record file for every file closed, every byte on standard output
// and the statement of a report; after the run, the process that started it reads the notes
// back. Each note is one write, so the notes of a run that dies midway are whole up to there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fluxcal::provenance {

// A file the run opened, as it named it (without the trailing blanks of its name).
struct FileNote {
    std::string name;
    bool wrote = false;     // the run put or cut something in it
    bool digested = false;  // read only, and digested at its close: `size` and `sha256` hold
    std::int64_t size = 0;
    std::string sha256;
};

struct RunRecord {
    std::vector<FileNote> files;  // in the order of their closes
    std::string standard_output;  // every byte the run wrote there
    int statement = 0;            // the step a report named; 0 without a report
};

// A record file no other process sees, open for reading and writing, or -1 with errno set.
int make_record_file();

// In the run's process, before the run starts: the notes go to the descriptor.
void keep_record_in(int descriptor);

// The notes in the record file, read from its start; empty when they cannot be read.
std::optional<RunRecord> read_record(int descriptor);

}  // namespace fluxcal::provenance
