// SPDX-License-Identifier: BSD-3-Clause
#include "check/open_forecast.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/run_place.h"
#include "files/unit_operations.h"

namespace fluxcal::cli {

namespace {

// The directory a new file of the path is made in ("/" for a path right under the root).
std::string parent_directory(const std::string& path) {
    return path.rfind('/') == 0 ? std::string("/") : directory_of(path);
}

// 0 when a file of the path can be made, else the error number the system gives for it: the
// directory must exist and be one, and may be searched and written.
int creation_error(const std::string& path) {
    const std::string directory = parent_directory(path);
    struct stat status;
    const int from = run_place().directory;
    if (fstatat(from, directory.c_str(), &status, 0) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    if (faccessat(from, directory.c_str(), W_OK | X_OK, 0) != 0) return errno;
    return 0;
}

}  // namespace

FileForecast forecast_open(std::string_view name) {
    FileForecast forecast;
    forecast.path = path_from_name(name);
    if (forecast.path.empty() || forecast.path.size() > max_path_length) {
        forecast.open_error = ENOENT;
        return forecast;
    }
    const int from = run_place().directory;
    struct stat status;
    if (fstatat(from, forecast.path.c_str(), &status, 0) != 0) {
        forecast.open_error = errno == ENOENT ? creation_error(forecast.path) : errno;
        return forecast;
    }
    forecast.state = S_ISREG(status.st_mode)    ? FileState::regular
                     : S_ISDIR(status.st_mode)  ? FileState::directory
                     : S_ISFIFO(status.st_mode) ? FileState::pipe
                                                : FileState::special;
    return forecast;
}

}  // namespace fluxcal::cli
