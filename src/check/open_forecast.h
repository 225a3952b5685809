// SPDX-License-Identifier: BSD-3-Clause
// What a run's open step would do with a file, found without opening it: the open creates a file
// that does not exist, so the check may not try it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fluxcal::check {

class Findings;

enum class FileState { missing, regular, directory, pipe, special };

struct FileForecast {
    std::string path;  // the name without its trailing blanks, as the open uses it
    FileState state = FileState::missing;
    int open_error = 0;   // for a missing file: the error number its creation would fail with
    bool link = false;    // the name's last component is a symbolic link (perhaps dangling)
    bool device = false;  // a character or block device
    std::uint64_t link_count = 0;  // the links to the file reached; 0 for a missing one
};

// The file a run's open step of this name (trailing blanks included) would reach.
FileForecast forecast_open(std::string_view name);

// What a batch's run would refuse to open under the name (files/run_place.h), as a warning of
// its own code: the bare run opens it as it is, a run of a batch fails with status 73.
void warn_of_batch_refusal(Findings& findings, const FileForecast& forecast, bool output);

}  // namespace fluxcal::check
