// SPDX-License-Identifier: BSD-3-Clause
#include "check/input_check.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "check/directory_check.h"
#include "check/sections.h"
#include "cli/exit_status.h"
#include "cli/output.h"
#include "files/fp_environment.h"

namespace fluxcal::cli {

namespace {

struct Checked {
    int status = check_clean;
    std::string output;
};

// One directory's check, its name taken from the directory the check started in (the
// process's working directory, which no check changes).
Checked check_one(int /*start*/, const std::string& directory, bool json) {
    const Findings findings = check_directory_findings(directory);
    if (json) return {findings.status(), findings_json(directory, findings) + "\n"};
    return {findings.status(), "Checking " + directory +
                                   " (read only: nothing is written or created)\n" +
                                   findings.text()};
}

// A check running in a process of its own, its output gathered in memory until its turn.
struct Running {
    pid_t pid = -1;
    int output = -1;
    int status = -1;  // -1 while it runs
};

Running start_check(int start, const std::string& directory, bool json) {
    Running running;
    running.output = memfd_create("fluxcal-check", MFD_CLOEXEC);
    if (running.output < 0) return running;
    running.pid = fork();
    if (running.pid == 0) {
        const Checked checked = check_one(start, directory, json);
        write_text(running.output, checked.output);
        _exit(checked.status);
    }
    return running;
}

// The output of a finished check, or of one that could not be started or did not end well.
Checked finish_check(const Running& running, const std::string& directory, bool json, int start) {
    if (running.pid < 0 || running.output < 0) {
        if (running.output >= 0) close(running.output);
        return check_one(start, directory, json);  // no process to spare: in this one
    }
    Checked checked{running.status, {}};
    if (lseek(running.output, 0, SEEK_SET) == 0) checked.output = read_to_end(running.output);
    close(running.output);
    if (checked.status < check_clean || checked.status > check_fails) checked.status = check_fails;
    return checked;
}

}  // namespace

int check_inputs(const std::vector<std::string>& directories, const CheckOptions& options) {
    // The extrema are computed as a run computes them.
    set_fp_environment();
    const int start = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int status = check_clean;
    ReportOutput out;
    bool first = true;
    const auto show = [&](const Checked& checked) {
        if (!first && !options.json) out.write("\n");
        first = false;
        out.write(checked.output);
        status = std::max(status, checked.status);
    };
    if (options.jobs <= 1 || directories.size() <= 1) {
        for (const std::string& directory : directories)
            show(check_one(start, directory, options.json));
    } else {
        std::vector<Running> checks(directories.size());
        std::size_t started = 0;
        std::size_t shown = 0;
        std::size_t running = 0;
        while (shown < directories.size()) {
            for (; running < options.jobs && started < directories.size(); ++started) {
                checks[started] = start_check(start, directories[started], options.json);
                if (checks[started].pid > 0) ++running;
            }
            int wait_status = 0;
            const pid_t ended = running > 0 ? waitpid(-1, &wait_status, 0) : -1;
            const bool lost = ended < 0 && errno != EINTR;  // no child left to wait for
            for (std::size_t k = 0; k < started; ++k) {
                Running& check = checks[k];
                if (check.pid <= 0 || check.status >= 0) continue;
                if (check.pid == ended) {
                    check.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : check_fails;
                    --running;
                } else if (lost) {
                    check.status = check_fails;
                    --running;
                }
            }
            for (; shown < started && (checks[shown].pid <= 0 || checks[shown].status >= 0);
                 ++shown) {
                show(finish_check(checks[shown], directories[shown], options.json, start));
            }
        }
    }
    if (start >= 0) close(start);
    // Findings that did not reach their reader leave the run unchecked.
    return out.final_status(status);
}

}  // namespace fluxcal::cli
