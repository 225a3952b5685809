// SPDX-License-Identifier: BSD-3-Clause
// Whole runs of the tool at 2068, 200000 and 2000000 points beside four references, each
// program in a directory of its own with the same inputs:
// - io_floor, a static C program that only reads the three inputs and writes as many bytes over
//   the old outputs in place, cutting them: no run can cost less;
// - required_work, the work no run can leave out: the inputs read in 64 KiB chunks, every real
//   read by fast_float, the chains on the x87 unit in blocks, every real written with Dragonbox's
//   digits, the outputs written as a run must (16384-byte buffers, each file cut after its first
//   record); its outputs must be the tool's, but for the header line's reals, or the benchmark
//   stops;
// - required_work_plain, the same work writing through 64 KiB buffers in place, cut at the end;
// - lean_run, the same work on std::from_chars, long double and std::to_chars.
// Every program runs once per round, in an order drawn at random for each round, over the
// outputs of its previous round, pinned to the core the benchmark starts on (or to
// FLUXCAL_BENCH_CPU). The counters are the medians over the rounds in microseconds, their
// ratios, the cost per point and each program's peak resident set (through bench/peak_rss).
// FLUXCAL_BENCH_OTHER may name another build of the tool, which then runs in the same rounds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

enum Program { tool, floor_program, required, plain, lean, other, program_count };

const char* const other_tool = std::getenv("FLUXCAL_BENCH_OTHER");
const int programs = other_tool != nullptr ? program_count : other;
const char* const program_paths[program_count] = {FLUXCAL_BINARY,       IO_FLOOR_BINARY,
                                                  REQUIRED_WORK_BINARY, REQUIRED_WORK_PLAIN_BINARY,
                                                  LEAN_RUN_BINARY,      other_tool};
const char* const program_names[program_count] = {"tool",  "floor", "required",
                                                  "plain", "lean",  "other"};

void write_inputs(const std::string& dir, long points) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/fluxcal.in") << "curve.dat\nspectrum.dat\n1.5\nout.dat\n1000.0\n";
    std::ofstream curve(dir + "/curve.dat");
    for (int i = 0; i < 67; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%d %.6g%s\n", 400 + 5 * i,
                      0.2 + 0.9 * std::exp(-std::pow((i - 32) / 24.0, 2)),
                      i == 0 ? " 2.5 1.2" : "");
        curve << line;
    }
    // The points run from 385 to 735, so that nearly all of them are in the correction window.
    std::ofstream spectrum(dir + "/spectrum.dat");
    spectrum << points << " HD_10700 NIGHT_042 EXP 1200.0 AIR 1.15 JDN 2453748.5 "
             << "'tau Ceti grating B'\n";
    const double step = 350.0 / static_cast<double>(points);
    for (long j = 0; j < points; ++j) {
        char line[64];
        std::snprintf(line, sizeof line, "%8.3f %10.2f\n", 385.0 + step * static_cast<double>(j),
                      18000.0 + 4000.0 * std::sin(static_cast<double>(j) / 37.0));
        spectrum << line;
    }
}

long file_bytes(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) std::abort();
    return static_cast<long>(status.st_size);
}

// Runs the program in the directory, standard output to terminal.out there (standard error to
// the named file when one is given); returns the seconds from spawn to the end of the wait, and
// sets cpu_seconds to the processor time the program used (user and system), which other load
// on the machine disturbs far less.
double run_once(double& cpu_seconds, const std::string& dir, const char* program,
                std::vector<std::string> args, const char* error_file = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "terminal.out", O_WRONLY | O_CREAT | O_TRUNC,
                                     0666);
    if (error_file != nullptr)
        posix_spawn_file_actions_addopen(&actions, 2, error_file, O_WRONLY | O_CREAT | O_TRUNC,
                                         0666);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) != 0) std::abort();
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return std::chrono::duration<double>(end - start).count();
}

struct Subject {
    std::string dir;
    std::vector<std::string> args;
};

// The floor writes as many bytes as the tool wrote, cutting the calibrated file after a header
// line as long as the tool's.
std::vector<std::string> floor_arguments(const std::string& tool_dir) {
    std::ifstream calibrated(tool_dir + "/out.dat");
    std::string header;
    std::getline(calibrated, header);
    return {"io_floor", std::to_string(file_bytes(tool_dir + "/out.dat")),
            std::to_string(header.size() + 1),
            std::to_string(file_bytes(tool_dir + "/minimum.out")),
            std::to_string(file_bytes(tool_dir + "/terminal.out"))};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double peak_rss_kb(const Subject& subject, const char* program) {
    std::vector<std::string> args{"peak_rss", program};
    args.insert(args.end(), subject.args.begin() + 1, subject.args.end());
    double cpu = 0;
    run_once(cpu, subject.dir, PEAK_RSS_BINARY, args, "peak_rss.txt");
    std::ifstream figure(subject.dir + "/peak_rss.txt");
    double kilobytes = 0;
    figure >> kilobytes;
    return kilobytes;
}

std::string file_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The reference must have done the tool's work: the same data lines, extrema and terminal line
// (its header line has the same width but reals of its own).
void check_same_outputs(const std::string& tool_dir, const std::string& reference_dir) {
    const auto data_lines = [](const std::string& text) {
        return text.substr(std::min(text.find('\n'), text.size()));
    };
    for (const char* name : {"out.dat", "minimum.out", "terminal.out"}) {
        std::string mine = file_text(tool_dir + "/" + name);
        std::string theirs = file_text(reference_dir + "/" + name);
        if (std::string_view(name) == "out.dat") {
            mine = data_lines(mine);
            theirs = data_lines(theirs);
        }
        if (mine != theirs) {
            std::cerr << reference_dir << "/" << name << " differs from the tool's\n";
            std::abort();
        }
    }
}

// Children inherit the benchmark's core, so that no run moves between cores on the way.
void pin_to_one_core() {
    const char* chosen = std::getenv("FLUXCAL_BENCH_CPU");
    const int cpu = chosen != nullptr ? std::atoi(chosen) : sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (cpu < 0 || sched_setaffinity(0, sizeof set, &set) != 0) std::abort();
}

// Argument: the number of points; the rounds shrink as the runs grow.
void BM_WholeRun(benchmark::State& state) {
    pin_to_one_core();
    const long points = state.range(0);
    const int rounds = points <= 10000 ? 201 : points <= 500000 ? 31 : 11;
    char pattern[] = "/tmp/fluxcal-whole-run-XXXXXX";
    const std::string root = mkdtemp(pattern);
    std::array<Subject, program_count> subjects;
    for (int p = 0; p < programs; ++p) {
        subjects[p].dir = root + "/" + program_names[p];
        write_inputs(subjects[p].dir, points);
    }
    subjects[tool].args = {"fluxcal"};
    subjects[required].args = {"required_work"};
    subjects[plain].args = {"required_work_plain"};
    subjects[lean].args = {"lean_run"};
    subjects[other].args = {"fluxcal"};
    // A first run of each leaves the outputs that every timed run writes over.
    double cpu = 0;
    run_once(cpu, subjects[tool].dir, program_paths[tool], subjects[tool].args);
    subjects[floor_program].args = floor_arguments(subjects[tool].dir);
    for (int p = 1; p < programs; ++p)
        run_once(cpu, subjects[p].dir, program_paths[p], subjects[p].args);
    check_same_outputs(subjects[tool].dir, subjects[required].dir);
    check_same_outputs(subjects[tool].dir, subjects[plain].dir);

    std::array<std::vector<double>, program_count> seconds;
    std::array<std::vector<double>, program_count> cpu_seconds;
    std::vector<double> tool_per_required_rounds;
    std::vector<double> tool_per_required_cpu_rounds;
    std::vector<double> tool_per_plain_rounds;
    std::array<int, program_count> order{};
    for (int p = 0; p < programs; ++p)
        order[p] = p;
    std::mt19937 random(std::random_device{}());
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            std::shuffle(order.begin(), order.begin() + programs, random);
            for (int k = 0; k < programs; ++k) {
                const int p = order[k];
                seconds[p].push_back(
                    run_once(cpu, subjects[p].dir, program_paths[p], subjects[p].args));
                cpu_seconds[p].push_back(cpu);
            }
            tool_per_required_rounds.push_back(seconds[tool].back() / seconds[required].back());
            tool_per_required_cpu_rounds.push_back(cpu_seconds[tool].back() /
                                                   cpu_seconds[required].back());
            tool_per_plain_rounds.push_back(seconds[tool].back() / seconds[plain].back());
        }
        state.SetIterationTime(median(seconds[tool]));
    }
    std::array<double, program_count> us;
    std::array<double, program_count> cpu_us;
    for (int p = 0; p < programs; ++p) {
        us[p] = 1e6 * median(seconds[p]);
        cpu_us[p] = 1e6 * median(cpu_seconds[p]);
        state.counters[std::string(program_names[p]) + "_cpu_us"] = cpu_us[p];
        state.counters[std::string(program_names[p]) + "_us"] = us[p];
        state.counters[std::string(program_names[p]) + "_rss_kb"] =
            peak_rss_kb(subjects[p], program_paths[p]);
    }
    state.counters["tool_per_floor"] = us[tool] / us[floor_program];
    state.counters["tool_per_floor_cpu"] = cpu_us[tool] / cpu_us[floor_program];
    state.counters["required_per_floor"] = us[required] / us[floor_program];
    state.counters["tool_per_required"] = us[tool] / us[required];
    state.counters["tool_per_required_cpu"] = cpu_us[tool] / cpu_us[required];
    state.counters["tool_per_required_rounds"] = median(tool_per_required_rounds);
    state.counters["tool_per_required_cpu_rounds"] = median(tool_per_required_cpu_rounds);
    state.counters["tool_per_plain"] = us[tool] / us[plain];
    state.counters["tool_per_plain_cpu"] = cpu_us[tool] / cpu_us[plain];
    state.counters["tool_per_plain_rounds"] = median(tool_per_plain_rounds);
    state.counters["tool_per_lean"] = us[tool] / us[lean];
    state.counters["tool_per_lean_cpu"] = cpu_us[tool] / cpu_us[lean];
    if (programs > other) {
        state.counters["other_per_required"] = us[other] / us[required];
        state.counters["other_per_required_cpu"] = cpu_us[other] / cpu_us[required];
        state.counters["tool_per_other"] = us[tool] / us[other];
        state.counters["tool_per_other_cpu"] = cpu_us[tool] / cpu_us[other];
    }
    state.counters["tool_ns_per_point"] = 1e3 * us[tool] / static_cast<double>(points);
    // The peak beyond that of a run of no points, per point.
    Subject empty{root + "/empty", {"fluxcal"}};
    write_inputs(empty.dir, 0);
    state.counters["tool_bytes_per_point"] =
        1024.0 * (state.counters["tool_rss_kb"] - peak_rss_kb(empty, program_paths[tool])) /
        static_cast<double>(points);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

BENCHMARK(BM_WholeRun)
    ->Arg(2068)
    ->Arg(200000)
    ->Arg(2000000)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
