// SPDX-License-Identifier: BSD-3-Clause
// Runs a program and prints the largest resident set it reached, in kilobytes. A small
// process of its own starts the program, so that the count is not the benchmark's own size
// (a child's peak includes what it inherited before its exec).
// Usage: peak_rss PROGRAM [ARGUMENTS...]   (the figure goes to standard error)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    std::fprintf(stderr, "%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
