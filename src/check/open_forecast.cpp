// SPDX-License-Identifier: BSD-3-Clause
#include "check/open_forecast.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "check/findings.h"
#include "files/run_place.h"
#include "files/unit_operations.h"

namespace fluxcal::check {

namespace {

// The directory a new file of the path is made in ("/" for a path right under the root).
std::string parent_directory(const std::string& path) {
    // A last slash at position 0 means the path lies right under the root: "/x" gives "/". Other
    // paths are left to directory_of.
    return path.rfind('/') == 0 ? std::string("/") : directory_of(path);
}

// 0 when a file of the path can be made, else the error number the system gives for it: the
// directory must exist and be one, and may be searched and written.
int creation_error(const std::string& path) {
    const std::string directory = parent_directory(path);
    struct stat status;
    const int from = run_place().directory;
    // The order settles which error is told: a missing directory gives the error of this call, a
    // plain file in its place ENOTDIR, and only a real directory is asked for its permissions.
    if (fstatat(from, directory.c_str(), &status, 0) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    if (faccessat(from, directory.c_str(), W_OK | X_OK, 0) != 0) return errno;
    return 0;
}

}  // namespace

// Each early return leaves the state at missing, so open_error tells a file that can be created
// (0) from one that cannot be opened.
FileForecast forecast_open(std::string_view name) {
    FileForecast forecast;
    forecast.path = path_from_name(name);
    if (forecast.path.empty() || forecast.path.size() > max_path_length) {
        forecast.open_error = ENOENT;
        return forecast;
    }
    const int from = run_place().directory;
    struct stat status;
    // This first look does not follow a link, while the next one does. A dangling link is
    // therefore both a link and missing.
    forecast.link = fstatat(from, forecast.path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(status.st_mode);
    if (fstatat(from, forecast.path.c_str(), &status, 0) != 0) {
        // Only ENOENT means that the open would try to create the file. Another error, such as a
        // directory that may not be searched, is kept as it is.
        forecast.open_error = errno == ENOENT ? creation_error(forecast.path) : errno;
        return forecast;
    }
    forecast.device = S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
    forecast.link_count = static_cast<std::uint64_t>(status.st_nlink);
    // What is none of the three named types, a socket as well as a device, becomes special; the
    // device flag tells those two apart.
    forecast.state = S_ISREG(status.st_mode)    ? FileState::regular
                     : S_ISDIR(status.st_mode)  ? FileState::directory
                     : S_ISFIFO(status.st_mode) ? FileState::pipe
                                                : FileState::special;
    return forecast;
}

// Gives at most one warning, and a link comes before the rest. A file with a link count of 2 is
// warned of as an output but not as an input.
void warn_of_batch_refusal(Findings& findings, const FileForecast& forecast, bool output) {
    const std::string file = in_double_quotes(forecast.path);
    const std::string refused = ": a run of a batch does not open it (status 73)";
    if (forecast.link) {
        findings.warn("batch-refuses-link", file + " is a symbolic link" + refused);
    } else if (output && forecast.state == FileState::regular && forecast.link_count > 1) {
        findings.warn("batch-refuses-linked-output",
                      file + " has further links to it, which may lie outside" + refused);
    } else if (output && forecast.state != FileState::missing &&
               forecast.state != FileState::regular) {
        // Directories, pipes and special files all come here as outputs; a missing file does not,
        // since the run creates it.
        findings.warn("batch-refuses-special-output", file + " is not a regular file" + refused);
    } else if (!output && forecast.device) {
        findings.warn("batch-refuses-device-input", file + " is a device" + refused);
    }
}

}  // namespace fluxcal::check
