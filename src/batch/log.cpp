// SPDX-License-Identifier: BSD-3-Clause
#include "batch/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_kind.h"
#include "files/system_calls.h"

namespace fluxcal::batch {

namespace {

constexpr const char* log_name = "fluxcal.log";

// Why a file found in the log's place is not written, or an empty text when it may be.
std::string refusal(mode_t mode, nlink_t links) {
    if (!S_ISREG(mode)) {
        return std::string(log_name) + " is " + file_kind_words(mode) + ", not a regular file";
    }
    if (links > 1) {
        return std::string(log_name) + " has further links to it, which may lie outside";
    }
    return {};
}

RunLog failed(int error_number, std::string problem) {
    RunLog log;
    log.error = error_number;
    log.problem = std::move(problem);
    return log;
}

}  // namespace

RunLog open_run_log(int directory) {
    // What stands there already is looked at without following it, so that no device or pipe is
    // even opened; a link is left to the open, which refuses to follow it. The checks on the
    // opened descriptor below are what make it safe against a swap in between.
    struct stat found {};
    if (fstatat(directory, log_name, &found, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(found.st_mode)) {
        std::string problem = refusal(found.st_mode, found.st_nlink);
        if (!problem.empty()) return failed(0, std::move(problem));
    }
    const int descriptor =
        openat(directory, log_name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        const int error_number = errno;
        if (error_number == ELOOP) return failed(0, refusal(S_IFLNK, 1));
        return failed(error_number, std::string("cannot create ") + log_name + ": " +
                                        std::strerror(error_number));
    }
    std::string problem;
    if (fstat(descriptor, &found) != 0) {
        problem = std::string("cannot examine ") + log_name + ": " + std::strerror(errno);
    } else {
        problem = refusal(found.st_mode, found.st_nlink);
    }
    // Of the flags F_SETFL sets, the log has only O_NONBLOCK: setting none takes it off.
    if (problem.empty() && fcntl(descriptor, F_SETFL, 0) != 0) {
        problem = std::string("cannot empty ") + log_name + ": " + std::strerror(errno);
    }
    if (!problem.empty()) {
        close(descriptor);
        return failed(0, std::move(problem));
    }
    RunLog log;
    log.descriptor = descriptor;
    return log;
}

int own_run_log(int directory, int log) {
    const int own = openat(directory, log_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) return log;
    struct stat given {};
    struct stat found {};
    if (fstat(log, &given) != 0 || fstat(own, &found) != 0 || given.st_dev != found.st_dev ||
        given.st_ino != found.st_ino || fcntl(own, F_SETFL, 0) != 0) {
        close(own);
        return log;
    }
    return own;
}

bool empty_run_log(int descriptor) {
    return file_calls::truncate_at(descriptor, 0) == 0;
}

std::string log_not_emptied_text(int descriptor) {
    // Appended piece by piece: GCC 12 warns falsely of an overflow in the sums of strings here.
    std::string text = "cannot empty ";
    text.append(log_name);
    if (!empty_run_log(descriptor)) text.append(": ").append(std::strerror(errno));
    return text;
}

}  // namespace fluxcal::batch
