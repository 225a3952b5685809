// SPDX-License-Identifier: BSD-3-Clause
#include "provenance/recorded_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "batch/board.h"
#include "files/report_output.h"
#include "files/run_start.h"
#include "provenance/manifest_line.h"
#include "provenance/run_record.h"
#include "run/correction_run.h"

namespace fluxcal::provenance {

namespace {

using batch::status_cannot_start;  // no process for the run, as for a batch's run

// The signals that stop a run, which the waiting tool passes on to it: a terminal's reach the
// run by themselves, a kill of the tool's process id only the tool.
constexpr int passed_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile sig_atomic_t running_child = 0;

void pass_on(int signal_number) {
    if (running_child > 0) kill(static_cast<pid_t>(running_child), signal_number);
}

sigset_t passed_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : passed_signals)
        sigaddset(&set, signal_number);
    return set;
}

// The signals are held from before the fork until the handler is in place, so that none ends
// the tool while its run goes on; the run itself starts from the mask the tool was given.
pid_t start_recorded_child(int record, const sigset_t& given_mask) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    sigprocmask(SIG_SETMASK, &given_mask, nullptr);
    keep_record_in(record);
    start_run();
    run_correction();
}

void install_passing(struct sigaction (&given)[std::size(passed_signals)]) {
    for (std::size_t i = 0; i < std::size(passed_signals); ++i) {
        struct sigaction action {};
        sigaction(passed_signals[i], nullptr, &given[i]);
        if (given[i].sa_handler == SIG_IGN) continue;  // ignored by the run too
        action.sa_handler = pass_on;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(passed_signals[i], &action, nullptr);
    }
}

// The run's wait status; the tool is its only waiter, so the wait ends only with the run.
int wait_for(pid_t pid) {
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    return wait_status;
}

std::string current_directory() {
    char buffer[4096 + 1];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

int report_manifest_failure(const std::string& path, int error_number) {
    (void)write_text(2, manifest_failure_text(path, error_number));
    return status_manifest_failed;
}

// Ends the tool by the signal that ended its run, as a bare run without a manifest would end.
void end_like_run(int wait_status, const struct sigaction (&given)[std::size(passed_signals)]) {
    if (!WIFSIGNALED(wait_status)) return;
    const int signal_number = WTERMSIG(wait_status);
    for (std::size_t i = 0; i < std::size(passed_signals); ++i)
        sigaction(passed_signals[i], &given[i], nullptr);
    signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
}

}  // namespace

std::string manifest_failure_text(const std::string& path, int error_number) {
    return "fluxcal: cannot write the manifest " + fluxcal::quoted(path) + ": " +
           std::strerror(error_number) + "\n";
}

int recorded_bare_run(const std::string& manifest_path) {
    const int manifest = open_manifest(manifest_path);
    if (manifest < 0) return report_manifest_failure(manifest_path, errno);
    const int record = make_record_file();
    if (record < 0) return report_manifest_failure(manifest_path, errno);
    const std::string directory = current_directory();

    const sigset_t passed = passed_set();
    sigset_t given_mask;
    sigprocmask(SIG_BLOCK, &passed, &given_mask);
    const pid_t pid = start_recorded_child(record, given_mask);
    if (pid < 0) {
        (void)write_text(
            2, std::string("fluxcal: cannot start the run: ") + std::strerror(errno) + "\n");
        return status_cannot_start;
    }
    struct sigaction given[std::size(passed_signals)];
    running_child = pid;
    install_passing(given);
    sigprocmask(SIG_SETMASK, &given_mask, nullptr);
    const int wait_status = wait_for(pid);
    running_child = 0;

    const auto notes = read_record(record);
    close(record);
    const int status = run_status(wait_status);
    const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string line =
        manifest_line(directory, dir < 0 ? AT_FDCWD : dir, status, notes.value_or(RunRecord{}));
    if (dir >= 0) close(dir);
    const bool written = append_manifest_line(manifest, line);
    const int error = errno;
    if (close(manifest) != 0 && written) return report_manifest_failure(manifest_path, errno);
    if (!written) return report_manifest_failure(manifest_path, error);
    end_like_run(wait_status, given);
    return status;
}

}  // namespace fluxcal::provenance
