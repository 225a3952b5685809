// SPDX-License-Identifier: BSD-3-Clause
// Throughput of records through a connection: the calibrated spectrum file's data lines going
// out, and a spectrum's bytes coming in.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "files/record_io.h"
#include "files/step_connection.h"
#include "files/unit_operations.h"
#include "files/unit_table.h"

namespace {

constexpr fluxcal::UnitNumber unit = 27;

// A directory of the run's own, removed when the benchmarks end.
struct ScratchDir {
    ScratchDir() {
        char pattern[] = "/tmp/fluxcal-bench-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~ScratchDir() { rmdir(path.c_str()); }
    std::string path;
};

std::string scratch_file(const char* name) {
    static ScratchDir dir;
    return dir.path + "/" + name;
}

// A whole calibrated file: the header line and one line per point, then the close.
void BM_WriteDataLines(benchmark::State& state) {
    const std::string path = scratch_file("out.dat");
    const std::string line = " 656.3 1234.5677";
    const auto points = state.range(0);
    for (auto _ : state) {
        fluxcal::open_unit(unit, path);
        fluxcal::Connection& out =
            fluxcal::connection_for_step(unit, fluxcal::StepDirection::write);
        for (int64_t i = 0; i <= points; ++i) {
            fluxcal::put_record(out, line);
            fluxcal::end_write_step(out);
        }
        fluxcal::close_unit(unit);
    }
    state.SetBytesProcessed(state.iterations() * (points + 1) * (line.size() + 1));
    unlink(path.c_str());
}
BENCHMARK(BM_WriteDataLines)->Arg(2068)->Arg(100000);

// Every byte of a spectrum-sized file taken through the read window.
void BM_ReadBytes(benchmark::State& state) {
    const std::string path = scratch_file("spec.dat");
    const auto points = state.range(0);
    {
        fluxcal::open_unit(unit, path);
        fluxcal::Connection& out =
            fluxcal::connection_for_step(unit, fluxcal::StepDirection::write);
        for (int64_t i = 0; i < points; ++i)
            fluxcal::put_record(out, "  401.25   1523.5");
        fluxcal::close_unit(unit);
    }
    int64_t total = 0;
    for (auto _ : state) {
        fluxcal::open_unit(unit, path);
        fluxcal::Connection& in = fluxcal::connection_for_step(unit, fluxcal::StepDirection::read);
        for (auto bytes = fluxcal::read_bytes(in); !bytes.empty();
             bytes = fluxcal::read_bytes(in)) {
            total += static_cast<int64_t>(bytes.size());
            fluxcal::take_bytes(in, bytes.size());
        }
        fluxcal::close_unit(unit);
    }
    state.SetBytesProcessed(total);
    unlink(path.c_str());
}
BENCHMARK(BM_ReadBytes)->Arg(2068)->Arg(100000);

}  // namespace
