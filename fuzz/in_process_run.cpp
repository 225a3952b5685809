// SPDX-License-Identifier: BSD-3-Clause
#include "in_process_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/run_error.h"
#include "files/run_start.h"
#include "files/step_locus.h"
#include "files/unit_table.h"

extern "C" void __sanitizer_set_report_fd(void* fd);

namespace fluxcal::fuzzing {

namespace {

struct RunEnded {
    ExitStatus status;
};

// Never reached from the floating-point signal's handler: no target raises that signal.
[[noreturn]] void unwind_to_driver(ExitStatus status) {
    throw RunEnded{status};
}

[[noreturn]] void die(const char* what) {
    std::perror(what);
    std::abort();
}

// The frame sets these; the fuzzer's own handlers (its timeout alarm, its crash reports) must
// stay in place, so they are put back once the run has started.
constexpr int signals_the_frame_sets[] = {SIGFPE, SIGHUP, SIGINT, SIGQUIT, SIGALRM};

struct Capture {
    int original_out = -1;
    int original_err = -1;
    int out = -1;
    int err = -1;
};

Capture& capture() {
    static Capture c = [] {
        Capture made;
        made.original_out = dup(1);
        made.original_err = dup(2);
        made.out = memfd_create("fluxcal-out", 0);
        made.err = memfd_create("fluxcal-err", 0);
        if (made.original_out < 0 || made.original_err < 0 || made.out < 0 || made.err < 0)
            die("capture descriptors");
        // Reports of a sanitizer raised inside a run go to the real standard error.
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<long>(made.original_err)));
        return made;
    }();
    return c;
}

std::string take_captured(int descriptor) {
    std::string text;
    char block[4096];
    for (off_t at = 0;;) {
        const ssize_t got = pread(descriptor, block, sizeof block, at);
        if (got < 0) die("pread capture");
        if (got == 0) break;
        text.append(block, static_cast<std::size_t>(got));
        at += got;
    }
    if (text.empty()) return text;
    if (ftruncate(descriptor, 0) != 0 || lseek(descriptor, 0, SEEK_SET) != 0) die("reset capture");
    return text;
}

// What a run leaves: its connections (a report closes their descriptors but keeps them), the
// step locus and the flag of the report that ended it.
void release_run() {
    while (Connection* connection = any_connected_unit()) {
        const auto released = disconnect_unit(connection->unit);
        if (released->channel.descriptor > 2) close(released->channel.descriptor);
    }
    end_step();
    clear_error_in_progress();
}

// The lowest free descriptor: a run that leaves one open moves it.
int lowest_free_descriptor() {
    const int probe = open("/dev/null", O_RDONLY);
    close(probe);
    return probe;
}

}  // namespace

RunOutcome run_in_process(const std::function<void()>& body) {
    Capture& c = capture();
    set_terminal_action(unwind_to_driver);
    if (dup2(c.out, 1) < 0 || dup2(c.err, 2) < 0) die("dup2 capture");

    const int free_before = lowest_free_descriptor();
    // Held back while the frame's dispositions are in place: the fuzzer's timeout alarm arriving
    // in that window would end the process by its default action. Only this thread holds them
    // back, so the fuzzer must run no other thread (no -rss_limit_mb watcher).
    sigset_t held, previous;
    sigemptyset(&held);
    for (const int signal_number : signals_the_frame_sets)
        sigaddset(&held, signal_number);
    RunOutcome outcome;
    try {
        sigprocmask(SIG_BLOCK, &held, &previous);
        // Saved at every run: the fuzzer sets some of its handlers only after the first inputs.
        struct sigaction saved[std::size(signals_the_frame_sets)];
        for (std::size_t i = 0; i < std::size(signals_the_frame_sets); ++i)
            sigaction(signals_the_frame_sets[i], nullptr, &saved[i]);
        start_run();
        for (std::size_t i = 0; i < std::size(signals_the_frame_sets); ++i)
            sigaction(signals_the_frame_sets[i], &saved[i], nullptr);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        body();
        outcome.status = 111;  // the body returned without ending the run
    } catch (const RunEnded& ended) {
        outcome.status = static_cast<int>(ended.status);
    }

    if (dup2(c.original_out, 1) < 0 || dup2(c.original_err, 2) < 0) die("dup2 restore");
    set_terminal_action(nullptr);
    release_run();
    outcome.out = take_captured(c.out);
    outcome.err = take_captured(c.err);
    if (lowest_free_descriptor() != free_before) fail("a run left a descriptor open");
    if (outcome.status == 111) fail("the run returned without ending");
    return outcome;
}

namespace {

constexpr std::string_view file_mark = "\xff\xff";

std::string_view take_file(std::string_view& input) {
    const std::size_t mark = input.find(file_mark);
    const std::string_view file = input.substr(0, mark);
    input =
        mark == std::string_view::npos ? std::string_view{} : input.substr(mark + file_mark.size());
    return file;
}

}  // namespace

const std::string& write_run_inputs(std::string_view input) {
    std::string control(take_file(input));
    std::replace(control.begin(), control.end(), '/', '_');
    const std::string curve(take_file(input));
    const std::string& dir = scratch_directory();
    write_scratch_file(dir + "/fluxcal.in", control);
    write_scratch_file(dir + "/curve", curve);
    write_scratch_file(dir + "/spectrum", std::string(input));
    return dir;
}

const std::string& scratch_directory() {
    // Never destroyed, so that the removal at exit can still name it.
    static const std::string& path = *new std::string([] {
        // A file system in memory where there is one: every run writes and removes its files.
        const char* base = std::getenv("FLUXCAL_FUZZ_SCRATCH");
        if (base == nullptr) base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/fluxcal-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) die("mkdtemp");
        std::atexit([] {
            empty_scratch_directory();
            rmdir(scratch_directory().c_str());
        });
        return pattern;
    }());
    return path;
}

void empty_scratch_directory() {
    DIR* dir = opendir(scratch_directory().c_str());
    if (dir == nullptr) die("opendir scratch");
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names)
        unlink((scratch_directory() + "/" + name).c_str());
}

void write_scratch_file(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) die("open scratch file");
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
        if (put <= 0) die("write scratch file");
        at += static_cast<std::size_t>(put);
    }
    close(fd);
}

std::string read_scratch_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return {};
    std::string text;
    char block[4096];
    for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

void fail(const std::string& what) {
    const std::string line = "fuzz oracle: " + what + "\n";
    if (write(capture().original_err, line.data(), line.size()) < 0) {
        // nothing more can be said
    }
    std::abort();
}

std::string report_message(const std::string& err) {
    static const std::string traceback =
        "Traceback: not available, compile with -ftrace=frame or -ftrace=full\n";
    static const std::string message_head = "Zelkor runtime error: ";
    std::size_t at = 0;
    if (err.compare(0, 8, "At line ") == 0) {
        at = err.find('\n');
        if (at == std::string::npos) fail("locus line without its line feed");
        ++at;
    }
    if (err.compare(at, traceback.size(), traceback) != 0) fail("no traceback line: " + err);
    at += traceback.size();
    if (err.compare(at, message_head.size(), message_head) != 0) fail("no message line: " + err);
    at += message_head.size();
    if (err.empty() || err.back() != '\n') fail("report does not end its last line");
    return err.substr(at, err.size() - at - 1);
}

}  // namespace fluxcal::fuzzing
