// SPDX-License-Identifier: BSD-3-Clause
// The software extended format beside the x87 unit: the two chains of one calibrated point, and
// whole runs of 2068, 200000 and 2000000 points of the tool built with each
// (bench/CMakeLists.txt builds fluxcal_soft), on spectra of four families: the usual one, one
// with a quarter of its points at the smallest signal, one with all of them there (each such
// point's value an exact zero), and one whose curve is zero on its outer quarters.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "run/correction_bracket.h"
#include "run/correction_chains.h"
#include "run/soft_chain_value.h"
#include "run/soft_extended.h"
#if defined(__x86_64__)
#include "run/x87_extended.h"
#endif

namespace {

using fluxcal::CorrectionScales;

struct Point {
    float wavelength, signal;
    int segment;
};

constexpr int segment_count = 66;

// The spectra's families; the benchmarks' argument.
enum Family { usual, quarter_at_minimum, all_at_minimum, zero_curve_ends, family_count };
constexpr float signal_min = 14012.5f;

// Whether point j of the family is at the smallest signal, and whether grid point i of its
// curve has a zero response.
bool at_minimum(int family, long j) {
    return family == all_at_minimum || (family == quarter_at_minimum && j % 4 == 0);
}
bool zero_response(int family, int i) {
    return family == zero_curve_ends && (i < 17 || i > 49);
}

const std::vector<Point>& points(int family) {
    static const auto all = [] {
        std::vector<std::vector<Point>> lists(family_count);
        for (int f = 0; f < family_count; ++f) {
            std::mt19937 random(1);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            for (int j = 0; j < 2068; ++j) {
                const float wavelength = 400.0f + 329.0f * unit(random);
                const auto segment = static_cast<int>(std::floor((wavelength - 400.0f) / 5.0f));
                const float signal = 14000.0f + 8000.0f * unit(random);
                lists[f].push_back({wavelength, at_minimum(f, j) ? signal_min : signal, segment});
            }
        }
        return lists;
    }();
    return all[static_cast<std::size_t>(family)];
}

// The curve's segments and the scales made ready once, as a run makes them, in the type E and
// in its short form S; each chain runs in S first and again in E where S gives a NaN (for the
// x87 unit S is E, and the chain runs once).
template <class E, class S>
struct PreparedRun {
    explicit PreparedRun(int family) : scales(raw), short_scales(raw) {
        std::mt19937 random(2);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i <= segment_count; ++i)
            curve_y[i] = zero_response(family, i) ? 0.0f : 0.2f + unit(random);
        for (int i = 0; i < segment_count; ++i) {
            const float x0 = 400.0f + 5.0f * static_cast<float>(i);
            segments[i] = fluxcal::CurveSegment<E>(x0, x0 + 5.0f, curve_y[i], curve_y[i + 1]);
            short_segments[i] = fluxcal::CurveSegment<S>(x0, x0 + 5.0f, curve_y[i], curve_y[i + 1]);
        }
    }
    float calibrated(const Point& p) const {
        float response = fluxcal::interpolation_chain(p.wavelength, short_segments[p.segment]);
        if (!std::is_same_v<E, S> && response != response)
            response = fluxcal::interpolation_chain(p.wavelength, segments[p.segment]);
        float value = fluxcal::calibration_chain(short_scales, p.signal, response);
        if (!std::is_same_v<E, S> && value != value)
            value = fluxcal::calibration_chain(scales, p.signal, response);
        return value;
    }

    const CorrectionScales raw{.signal_min = signal_min,
                               .curve_scale = 2.5f,
                               .sigma = 1.5f,
                               .curve_factor = 1.2f,
                               .divisor = 1000.0f};
    float curve_y[segment_count + 1];
    fluxcal::CurveSegment<E> segments[segment_count];
    fluxcal::CurveSegment<S> short_segments[segment_count];
    fluxcal::ExtendedScales<E> scales;
    fluxcal::ExtendedScales<S> short_scales;
};

// Interpolation and calibration of every point; the time per item is the time per point.
// Argument: the family.
template <class E, class S>
void BM_CalibratedPoint(benchmark::State& state) {
    const auto family = static_cast<int>(state.range(0));
    const PreparedRun<E, S> run(family);
    for (auto _ : state) {
        for (const Point& p : points(family))
            benchmark::DoNotOptimize(run.calibrated(p));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(points(family).size()));
}

// The chains decided in binary64 first, as the run does with the software format, and in the
// software format's short form (then in full) where binary64 leaves them open.
void BM_CalibratedPointInBinary64First(benchmark::State& state) {
    const auto family = static_cast<int>(state.range(0));
    const PreparedRun<fluxcal::SoftExtended, fluxcal::SoftChainValue> run(family);
    fluxcal::BracketSegment segments[segment_count];
    for (int i = 0; i < segment_count; ++i) {
        const float x0 = 400.0f + 5.0f * static_cast<float>(i);
        segments[i] = fluxcal::BracketSegment(x0, x0 + 5.0f, run.curve_y[i], run.curve_y[i + 1]);
    }
    const fluxcal::BracketScales scales(run.raw);
    for (auto _ : state) {
        for (const Point& p : points(family)) {
            float response, value;
            if (!fluxcal::bracket_interpolation(p.wavelength, segments[p.segment], response) ||
                !fluxcal::bracket_calibration(scales, p.signal, response, value))
                value = run.calibrated(p);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(points(family).size()));
}

BENCHMARK(BM_CalibratedPointInBinary64First)->DenseRange(0, family_count - 1);
// The software format with its short form, and in full alone.
BENCHMARK(BM_CalibratedPoint<fluxcal::SoftExtended, fluxcal::SoftChainValue>)
    ->DenseRange(0, family_count - 1);
BENCHMARK(BM_CalibratedPoint<fluxcal::SoftExtended, fluxcal::SoftExtended>)
    ->DenseRange(0, family_count - 1);
#if defined(__x86_64__)
BENCHMARK(BM_CalibratedPoint<fluxcal::X87Extended, fluxcal::X87Extended>)
    ->DenseRange(0, family_count - 1);
#endif

// The inputs of a run of the family, in a new directory. The points at the minimum have a
// signal below all others.
std::string write_inputs(int points, int family) {
    char pattern[] = "/tmp/fluxcal-extended-run-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::ofstream(dir + "/fluxcal.in") << "curve.dat\nspec.dat\n1.5\nout.dat\n1000.0\n";
    std::ofstream curve(dir + "/curve.dat");
    for (int i = 0; i < 67; ++i) {
        curve << 400 + 5 * i << " "
              << (zero_response(family, i) ? 0.0
                                           : 0.2 + 0.9 * std::exp(-std::pow((i - 32) / 24.0, 2)));
        curve << (i == 0 ? " 2.5 1.2\n" : "\n");
    }
    std::ofstream spectrum(dir + "/spec.dat");
    spectrum << points
             << " HD_10700 NIGHT_042 EXP 1200.0 AIR 1.15 JDN 2453748.5 'tau Ceti grating B'\n";
    for (int j = 0; j < points; ++j) {
        char line[64];
        std::snprintf(line, sizeof line, "%8.3f %10.2f\n", 385.0 + 350.0 / points * j,
                      at_minimum(family, j) ? 13000.0 : 18000.0 + 4000.0 * std::sin(j / 37.0));
        spectrum << line;
    }
    return dir;
}

// The inputs of a run of so many points of the family, written once.
std::map<std::pair<int, int>, std::string> dirs;

const std::string& input_dir(int points, int family) {
    const auto found = dirs.find({points, family});
    return found != dirs.end() ? found->second
                               : dirs[{points, family}] = write_inputs(points, family);
}

// One run of the program in the input directory, standard output to a file; its seconds from
// spawn to the end of the wait, and in cpu_seconds the processor time it used (user and system).
double run_once(const char* program, const std::string& dir, double& cpu_seconds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "terminal.out", O_WRONLY | O_CREAT | O_TRUNC,
                                     0666);
    char name[] = "fluxcal";
    char* argv[] = {name, nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) std::abort();
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The two builds of the tool run by turns, the first of each round alternating, so that a change
// in the machine's load falls on both alike; the counters are medians over the rounds in
// microseconds and their ratios.
// Arguments: the number of points and the family.
void BM_WholeRunSoftAgainstX87(benchmark::State& state) {
    const auto points = static_cast<int>(state.range(0));
    const std::string& dir = input_dir(points, static_cast<int>(state.range(1)));
    const int rounds = points <= 10000 ? 201 : points <= 1000000 ? 31 : 15;
    const char* const programs[2] = {FLUXCAL_BINARY, FLUXCAL_SOFT_BINARY};
    std::vector<double> seconds[2], cpu_seconds[2];
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (int k = 0; k < 2; ++k) {
                const int p = (round + k) % 2;
                double cpu = 0;
                seconds[p].push_back(run_once(programs[p], dir, cpu));
                cpu_seconds[p].push_back(cpu);
            }
        }
        state.SetIterationTime(median(seconds[1]));
    }
    const double us[2] = {1e6 * median(seconds[0]), 1e6 * median(seconds[1])};
    const double cpu_us[2] = {1e6 * median(cpu_seconds[0]), 1e6 * median(cpu_seconds[1])};
    state.counters["x87_us"] = us[0];
    state.counters["soft_us"] = us[1];
    state.counters["soft_per_x87"] = us[1] / us[0];
    state.counters["x87_cpu_us"] = cpu_us[0];
    state.counters["soft_cpu_us"] = cpu_us[1];
    state.counters["soft_per_x87_cpu"] = cpu_us[1] / cpu_us[0];
}

BENCHMARK(BM_WholeRunSoftAgainstX87)
    ->Args({2068, usual})
    ->Args({200000, usual})
    ->Args({2000000, usual})
    ->Args({200000, quarter_at_minimum})
    ->Args({200000, all_at_minimum})
    ->Args({200000, zero_curve_ends})
    ->Args({2000000, quarter_at_minimum})
    ->Args({2000000, all_at_minimum})
    ->Args({2000000, zero_curve_ends})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(1);

struct Cleanup {
    ~Cleanup() {
        std::error_code ignored;
        for (const auto& [points, dir] : dirs)
            std::filesystem::remove_all(dir, ignored);
    }
} cleanup;

}  // namespace
