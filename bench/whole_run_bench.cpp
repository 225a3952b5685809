// The whole tool on a 2068-point spectrum, beside a baseline program that only reads the same
// input files and writes the same number of bytes. Each iteration is one process; the counter
// peak_rss_kb is the largest resident set of the processes run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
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

// Runs the program in the input directory with its output to a file; returns seconds.
double run_once(const char* program, char* const argv[]) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(input_dir().c_str()) != 0) _exit(3);
        const int out = open("terminal.out", O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(out, 1);
        execv(program, argv);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return std::chrono::duration<double>(end - start).count();
}

void report_peak(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
}

void BM_FluxcalRun(benchmark::State& state) {
    char name[] = "fluxcal";
    char* argv[] = {name, nullptr};
    for (auto _ : state)
        state.SetIterationTime(run_once(FLUXCAL_BINARY, argv));
    report_peak(state);
}

void BM_BaselineRun(benchmark::State& state) {
    // The same byte counts the tool wrote.
    char* tool_argv[] = {const_cast<char*>("fluxcal"), nullptr};
    run_once(FLUXCAL_BINARY, tool_argv);
    const std::string& dir = input_dir();
    std::string sizes[] = {std::to_string(file_bytes(dir + "/out.dat")),
                           std::to_string(file_bytes(dir + "/minimum.out")),
                           std::to_string(file_bytes(dir + "/terminal.out"))};
    char name[] = "baseline_copy";
    char* argv[] = {name, sizes[0].data(), sizes[1].data(), sizes[2].data(), nullptr};
    for (auto _ : state)
        state.SetIterationTime(run_once(BASELINE_BINARY, argv));
    report_peak(state);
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
