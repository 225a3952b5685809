// SPDX-License-Identifier: BSD-3-Clause
// Read steps through the whole reader: a spectrum file of two reals per record, item by item and
// as steps of reals, and a long stretch of blank records and whitespace before one value.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "files/step_locus.h"
#include "files/unit_operations.h"
#include "textin/read_step.h"

namespace {

constexpr fluxcal::UnitNumber unit = 26;

struct ScratchFile {
    explicit ScratchFile(const std::string& content) {
        char pattern[] = "/tmp/fluxcal-textin-bench-XXXXXX";
        const int descriptor = mkstemp(pattern);
        path = pattern;
        if (descriptor >= 0) close(descriptor);
        std::ofstream(path, std::ios::binary) << content;
    }
    ~ScratchFile() { unlink(path.c_str()); }
    std::string path;
};

// Wavelengths from 380 on and signals of a few thousand, as a spectrometer writes them.
std::string spectrum_text(int points) {
    std::mt19937 engine(42);
    std::string text;
    char record[64];
    for (int i = 0; i < points; ++i) {
        const double wavelength = 380.0 + 0.17 * i;
        const double signal = 1000.0 + (engine() % 4000000) / 1000.0;
        std::snprintf(record, sizeof record, "  %8.3f  %10.4f\n", wavelength, signal);
        text += record;
    }
    return text;
}

void BM_ReadSpectrum(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    const std::string text = spectrum_text(points);
    const ScratchFile file(text);
    float wavelength = 0, signal = 0;
    for (auto _ : state) {
        fluxcal::open_unit(unit, file.path);
        for (int i = 0; i < points; ++i) {
            fluxcal::set_step_locus("fluxcal", 64);
            fluxcal::begin_read_step(unit);
            fluxcal::read_item(wavelength);
            fluxcal::read_item(signal);
            fluxcal::end_read_step();
            fluxcal::end_step();
        }
        fluxcal::close_unit(unit);
        benchmark::DoNotOptimize(signal);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadSpectrum)->Arg(2068);

// The same file through the step of reals that the run's point loop takes.
void BM_ReadSpectrumRealSteps(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    const std::string text = spectrum_text(points);
    const ScratchFile file(text);
    float wavelength = 0, signal = 0;
    float* const items[] = {&wavelength, &signal};
    for (auto _ : state) {
        fluxcal::open_unit(unit, file.path);
        for (int i = 0; i < points; ++i) {
            fluxcal::set_step_locus("fluxcal", 67);
            fluxcal::read_real_step(unit, items, 2);
            fluxcal::end_step();
        }
        fluxcal::close_unit(unit);
        benchmark::DoNotOptimize(signal);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadSpectrumRealSteps)->Arg(2068);

// One read step whose first value stands after many records of blanks and tabs.
void BM_SkipBlankRecords(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < state.range(0); ++i)
        text += std::string(70, ' ') + "\t \t   \r\n";
    text += "5\n";
    const ScratchFile file(text);
    std::int32_t value = 0;
    for (auto _ : state) {
        fluxcal::open_unit(unit, file.path);
        fluxcal::set_step_locus("fluxcal", 61);
        fluxcal::begin_read_step(unit);
        fluxcal::read_item(value);
        fluxcal::end_read_step();
        fluxcal::end_step();
        fluxcal::close_unit(unit);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SkipBlankRecords)->Arg(20000);

}  // namespace
