// The whole tool on a 2068-point spectrum, beside a baseline program that only reads the same
// input files and writes the same number of bytes. Each iteration is one process; the counter
// peak_rss_kb is the program's largest resident set, measured once through bench/peak_rss.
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
#include <vector>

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

posix_spawn_file_actions_t* output_actions(const char* error_path) {
    static posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, input_dir().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "terminal.out", O_WRONLY | O_CREAT | O_TRUNC,
                                     0666);
    if (error_path != nullptr) {
        posix_spawn_file_actions_addopen(&actions, 2, error_path, O_WRONLY | O_CREAT | O_TRUNC,
                                         0666);
    }
    return &actions;
}

// Runs the program in the input directory with its standard output to a file; returns the
// seconds it took.
double run_once(const char* program, char* const argv[], const char* error_path = nullptr) {
    posix_spawn_file_actions_t* actions = output_actions(error_path);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program, actions, nullptr, argv, environ) != 0) std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return std::chrono::duration<double>(end - start).count();
}

// The program's largest resident set, in kilobytes, as the small peak_rss launcher sees it.
double peak_rss_kb(char* const argv[]) {
    std::vector<char*> launcher{const_cast<char*>("peak_rss")};
    for (char* const* arg = argv; *arg != nullptr; ++arg)
        launcher.push_back(*arg);
    launcher.push_back(nullptr);
    run_once(PEAK_RSS_BINARY, launcher.data(), "peak_rss.txt");
    std::ifstream figure(input_dir() + "/peak_rss.txt");
    double kilobytes = 0;
    figure >> kilobytes;
    return kilobytes;
}

// Argument 0: the output files are removed before each run (a fresh directory); 1: they are
// left from the run before, so each run writes over them and cuts them after the first line.
void remove_outputs_unless(benchmark::State& state) {
    if (state.range(0) != 0) return;
    unlink((input_dir() + "/out.dat").c_str());
    unlink((input_dir() + "/minimum.out").c_str());
}

void BM_FluxcalRun(benchmark::State& state) {
    char name[] = "fluxcal";
    char* argv[] = {name, nullptr};
    for (auto _ : state) {
        remove_outputs_unless(state);
        state.SetIterationTime(run_once(FLUXCAL_BINARY, argv));
    }
    char path[] = FLUXCAL_BINARY;
    char* launched[] = {path, nullptr};
    state.counters["peak_rss_kb"] = peak_rss_kb(launched);
}

void BM_BaselineRun(benchmark::State& state) {
    // The same byte counts the tool wrote, and the length of its header line.
    char tool[] = "fluxcal";
    char* tool_argv[] = {tool, nullptr};
    run_once(FLUXCAL_BINARY, tool_argv);
    const std::string& dir = input_dir();
    std::ifstream calibrated(dir + "/out.dat");
    std::string header;
    std::getline(calibrated, header);
    std::string sizes[] = {std::to_string(file_bytes(dir + "/out.dat")),
                           std::to_string(file_bytes(dir + "/minimum.out")),
                           std::to_string(file_bytes(dir + "/terminal.out")),
                           std::to_string(header.size() + 1)};
    char path[] = BASELINE_BINARY;
    char* argv[] = {path,   sizes[0].data(), sizes[1].data(), sizes[2].data(), sizes[3].data(),
                    nullptr};
    for (auto _ : state) {
        remove_outputs_unless(state);
        state.SetIterationTime(run_once(BASELINE_BINARY, argv));
    }
    state.counters["peak_rss_kb"] = peak_rss_kb(argv);
}

BENCHMARK(BM_BaselineRun)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9);
BENCHMARK(BM_FluxcalRun)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9);

// Removes the input directory when the program ends.
struct Cleanup {
    ~Cleanup() {
        std::error_code ignored;
        std::filesystem::remove_all(input_dir(), ignored);
    }
} cleanup;

}  // namespace
