// SPDX-License-Identifier: BSD-3-Clause
// Running a piece of the frame in a child process, since every report ends the process: the
// child's standard output and error are captured, and its status is returned.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>

namespace fluxcal::testing {

struct ChildSetup {
    std::string directory{};       // the child's working directory; empty keeps the parent's
    bool as_unprivileged = false;  // root drops its rights before the body runs
    mode_t file_mode_mask = 022;
    // Runs in the child after the standard streams are captured, to redirect or close them.
    std::function<void()> prepare{};
};

struct ChildOutcome {
    int exit_status = -1;  // -1 when a signal ended the child
    int signal = 0;        // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// A preparation that puts the file at the path on the descriptor, opened with the flags.
std::function<void()> redirect(int descriptor, std::string path, int flags);

// The body must end the process; if it returns, the child ends with status 111.
ChildOutcome run_child(const std::function<void()>& body, const ChildSetup& setup = {});

// The user and group ids the unprivileged child runs as.
uid_t unprivileged_uid();
gid_t unprivileged_gid();

// The three lines of a run error's report.
std::string report(const std::string& locus_line, const std::string& message);

inline constexpr const char* traceback_line =
    "Traceback: not available, compile with -ftrace=frame or -ftrace=full\n";

}  // namespace fluxcal::testing
