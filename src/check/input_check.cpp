// SPDX-License-Identifier: BSD-3-Clause
#include "check/input_check.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "check/check_status.h"
#include "check/directory_check.h"
#include "check/sections.h"
#include "files/fp_environment.h"
#include "files/report_output.h"
#include "files/signal_name.h"

namespace fluxcal::check {

namespace {

struct Checked {
    int status = check_clean;
    std::string output;
};

// A check process that could not hand its findings over ends with this status (sysexits'
// input/output error), which no check and no report of a run ends with.
constexpr int findings_not_handed_over = 74;

// A directory's block of findings, as text or as a JSON line.
Checked shown(const std::string& directory, const Findings& findings, bool json) {
    if (json) return {findings.status(), findings_json(directory, findings) + "\n"};
    return {findings.status(), "Checking " + directory +
                                   " (read only: nothing is written or created)\n" +
                                   findings.text()};
}

// One directory's check, its name taken from the process's working directory, which no check
// changes.
Checked check_one(const std::string& directory, bool json) {
    return shown(directory, check_directory_findings(directory), json);
}

// The block of a directory whose check process did not end as a check ends: whatever it left is
// not its findings, and the directory stands unchecked.
Checked incomplete(const std::string& directory, bool json, const std::string& how) {
    Findings findings;
    findings.fail_to_check("check-incomplete", "the check's process " + how);
    return shown(directory, findings, json);
}

// "killed by signal 9 (SIGKILL)", "ended with status 3".
std::string how_it_ended(int wait_status) {
    if (WIFSIGNALED(wait_status)) {
        const int signal_number = WTERMSIG(wait_status);
        const std::string name = system_signal_name(signal_number);
        std::string text = "was killed by signal " + std::to_string(signal_number);
        if (!name.empty()) text += " (" + name + ")";
        return text;
    }
    if (WEXITSTATUS(wait_status) == findings_not_handed_over)
        return "could not hand over its findings";
    return "ended with status " + std::to_string(WEXITSTATUS(wait_status));
}

// A check running in a process of its own, its output gathered in memory until its turn.
struct Running {
    pid_t pid = -1;
    int output = -1;
    bool ended = false;
    bool lost = false;    // its end could not be waited for
    int wait_status = 0;  // as waitpid gave it, once it ended
};

Running start_check(const std::string& directory, bool json) {
    Running running;
    running.output = memfd_create("fluxcal-check", MFD_CLOEXEC);
    if (running.output < 0) return running;
    running.pid = fork();
    if (running.pid == 0) {
        const Checked checked = check_one(directory, json);
        _exit(write_text(running.output, checked.output) ? checked.status
                                                         : findings_not_handed_over);
    }
    return running;
}

bool ended_as_a_check(int wait_status) {
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) >= check_clean &&
           WEXITSTATUS(wait_status) <= check_fails;
}

// The output of a finished check, or of one that could not be started or did not end well.
Checked finish_check(const Running& running, const std::string& directory, bool json) {
    if (running.pid < 0 || running.output < 0) {
        if (running.output >= 0) close(running.output);
        return check_one(directory, json);  // no process to spare: in this one
    }
    Checked checked;
    if (running.lost) {
        checked = incomplete(directory, json, "was lost: its end could not be waited for");
    } else if (!ended_as_a_check(running.wait_status)) {
        checked = incomplete(directory, json, how_it_ended(running.wait_status));
    } else if (lseek(running.output, 0, SEEK_SET) != 0) {
        checked = incomplete(
            directory, json,
            std::string("left findings that cannot be read back: ") + std::strerror(errno));
    } else {
        checked = {WEXITSTATUS(running.wait_status), read_to_end(running.output)};
        if (checked.output.empty())
            checked = incomplete(directory, json, "ended without its findings");
    }
    close(running.output);
    return checked;
}

// Takes the end of one check process, or every one that is left when none can be waited for.
void wait_for_a_check(std::vector<Running>& checks, std::size_t started, std::size_t& running) {
    int wait_status = 0;
    const pid_t ended = waitpid(-1, &wait_status, 0);
    const bool lost = ended < 0 && errno != EINTR;  // no child left to wait for
    for (std::size_t k = 0; k < started; ++k) {
        Running& check = checks[k];
        if (check.pid <= 0 || check.ended) continue;
        if (check.pid == ended) {
            check.wait_status = wait_status;
        } else if (!lost) {
            continue;
        }
        check.ended = true;
        check.lost = check.pid != ended;
        --running;
    }
}

// Up to jobs checks at once, each in a process of its own, shown in the order of the list.
void check_at_once(const std::vector<std::string>& directories, const CheckOptions& options,
                   const std::function<void(const Checked&)>& show) {
    std::vector<Running> checks(directories.size());
    std::size_t started = 0;
    std::size_t shown = 0;
    std::size_t running = 0;
    while (shown < directories.size()) {
        for (; running < options.jobs && started < directories.size(); ++started) {
            checks[started] = start_check(directories[started], options.json);
            if (checks[started].pid > 0) ++running;
        }
        if (running > 0) wait_for_a_check(checks, started, running);
        for (; shown < started && (checks[shown].pid <= 0 || checks[shown].ended); ++shown)
            show(finish_check(checks[shown], directories[shown], options.json));
    }
}

}  // namespace

int check_inputs(const std::vector<std::string>& directories, const CheckOptions& options) {
    // The extrema are computed as a run computes them.
    set_fp_environment();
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
            show(check_one(directory, options.json));
    } else {
        check_at_once(directories, options, show);
    }
    // Findings that did not reach their reader leave the run unchecked.
    return out.final_status(status);
}

}  // namespace fluxcal::check
