// SPDX-License-Identifier: BSD-3-Clause
#include "support/child.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace fluxcal::testing {

namespace {

std::string read_all(int descriptor) {
    std::string text;
    char chunk[4096];
    lseek(descriptor, 0, SEEK_SET);  // fails harmlessly on a pipe
    ssize_t count;
    while ((count = read(descriptor, chunk, sizeof chunk)) > 0)
        text.append(chunk, count);
    return text;
}

void enter_child(int out, int err, const ChildSetup& setup) {
    const int null_input = open("/dev/null", O_RDONLY);
    if (null_input != 0) {
        dup2(null_input, 0);
        close(null_input);
    }
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    umask(setup.file_mode_mask);
    if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(112);
    // An ordinary user has no rights to drop: the body runs as that user.
    if (setup.as_unprivileged && geteuid() == 0) {
        if (setgid(unprivileged_gid()) != 0 || setuid(unprivileged_uid()) != 0) _exit(113);
    }
    if (setup.prepare) setup.prepare();
}

// Moves a descriptor clear of the standard ones, which may be closed in the test process.
int above_standard(int descriptor) {
    if (descriptor > 2) return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD, 3);
    close(descriptor);
    return moved;
}

}  // namespace

ChildOutcome run_child(const std::function<void()>& body, const ChildSetup& setup) {
    const int out = above_standard(memfd_create("child-out", 0));
    // The error stream is a pipe, so that a limit the child sets on file sizes leaves it alone;
    // a report is far smaller than the pipe's capacity.
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return {};
    err_pipe[0] = above_standard(err_pipe[0]);
    err_pipe[1] = above_standard(err_pipe[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        close(err_pipe[0]);
        enter_child(out, err_pipe[1], setup);
        body();
        _exit(111);
    }
    ChildOutcome outcome;
    int status = 0;
    close(err_pipe[1]);
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    outcome.out = read_all(out);
    outcome.err = read_all(err_pipe[0]);
    close(out);
    close(err_pipe[0]);
    return outcome;
}

std::function<void()> redirect(int descriptor, std::string path, int flags) {
    return [descriptor, path = std::move(path), flags] {
        const int opened = open(path.c_str(), flags);
        if (opened < 0) _exit(114);
        if (opened == descriptor) return;
        dup2(opened, descriptor);
        close(opened);
    };
}

uid_t unprivileged_uid() {
    const passwd* entry = getpwnam("nobody");
    return entry != nullptr ? entry->pw_uid : 65534;
}

gid_t unprivileged_gid() {
    const passwd* entry = getpwnam("nobody");
    return entry != nullptr ? entry->pw_gid : 65534;
}

std::string report(const std::string& locus_line, const std::string& message) {
    return locus_line + traceback_line + "Zelkor runtime error: " + message + "\n";
}

}  // namespace fluxcal::testing
