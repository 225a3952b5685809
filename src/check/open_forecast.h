// SPDX-License-Identifier: BSD-3-Clause
// What a run's open step would do with a file, found without opening it: the open creates a file
// that does not exist, so the check may not try it.
#pragma once

#include <string>
#include <string_view>

namespace fluxcal::check {

enum class FileState { missing, regular, directory, pipe, special };

struct FileForecast {
    std::string path;  // the name without its trailing blanks, as the open uses it
    FileState state = FileState::missing;
    int open_error = 0;  // for a missing file: the error number its creation would fail with
};

// The file a run's open step of this name (trailing blanks included) would reach.
FileForecast forecast_open(std::string_view name);

}  // namespace fluxcal::check
