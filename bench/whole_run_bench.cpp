// The whole tool on a 2068-point spectrum, beside a baseline program that only reads the same
// input files and writes the same number of bytes. Each iteration is one process; the counter
// peak_rss_kb is the largest resident set among the benchmark's own processes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string write_inputs() {
    char pattern[] = "/tmp/fluxcal-whole-run-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::ofstream(dir + "/fluxcal.in") << "curve.dat\nspec.dat\n1.5\nout.dat\n1000.0\n";
    std::ofstream curve(dir + "/curve.dat");
    for (int i = 0; i < 67; ++i) {
        curve << 400 + 5 * i << " " << 0.2 + 0.9 * std::exp(-std::pow((i - 32) / 24.0, 2));
        curve << (i == 0 ? " 2.5 1.2\n" : "\n");
    }
    std::ofstream spectrum(dir + "/spec.dat");
    spectrum << "2068 HD_10700 NIGHT_042 EXP 1200.0 AIR 1.15 JDN 2453748.5 'tau Ceti grating B'\n";
    for (int j = 0; j < 2068; ++j) {
        char line[64];
        std::snprintf(line, sizeof line, "%8.3f %10.2f\n", 385.0 + 0.17 * j,
                      18000.0 + 4000.0 * std::sin(j / 37.0));
        spectrum << line;
    }
    return dir;
}

const std::string& input_dir() {
    static const std::string dir = write_inputs();
    return dir;
}

long file_bytes(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return static_cast<long>(status.st_size);
}

// Runs the program in the input directory with its standard output to a file; returns the
// seconds it took and raises peak_kb to the process's largest resident set.
double run_once(const char* program, char* const argv[], long& peak_kb) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, input_dir().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "terminal.out", O_WRONLY | O_CREAT | O_TRUNC,
                                     0666);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) std::abort();
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    if (usage.ru_maxrss > peak_kb) peak_kb = usage.ru_maxrss;
    return std::chrono::duration<double>(end - start).count();
}

void BM_FluxcalRun(benchmark::State& state) {
    char name[] = "fluxcal";
    char* argv[] = {name, nullptr};
    long peak_kb = 0;
    for (auto _ : state)
        state.SetIterationTime(run_once(FLUXCAL_BINARY, argv, peak_kb));
    state.counters["peak_rss_kb"] = static_cast<double>(peak_kb);
}

void BM_BaselineRun(benchmark::State& state) {
    // The same byte counts the tool wrote.
    char* tool_argv[] = {const_cast<char*>("fluxcal"), nullptr};
    long ignored = 0;
    run_once(FLUXCAL_BINARY, tool_argv, ignored);
    const std::string& dir = input_dir();
    std::string sizes[] = {std::to_string(file_bytes(dir + "/out.dat")),
                           std::to_string(file_bytes(dir + "/minimum.out")),
                           std::to_string(file_bytes(dir + "/terminal.out"))};
    char name[] = "baseline_copy";
    char* argv[] = {name, sizes[0].data(), sizes[1].data(), sizes[2].data(), nullptr};
    long peak_kb = 0;
    for (auto _ : state)
        state.SetIterationTime(run_once(BASELINE_BINARY, argv, peak_kb));
    state.counters["peak_rss_kb"] = static_cast<double>(peak_kb);
}

BENCHMARK(BM_BaselineRun)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_FluxcalRun)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(9);

// Removes the input directory when the program ends.
struct Cleanup {
    ~Cleanup() {
        std::error_code ignored;
        std::filesystem::remove_all(input_dir(), ignored);
    }
} cleanup;

}  // namespace
