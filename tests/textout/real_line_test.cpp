// SPDX-License-Identifier: BSD-3-Clause
// A free-format line of reals is made straight in the connection's window when the step needs
// nothing else; otherwise it goes through the line under construction. Items and a list of
// reals alone must give the same file as the line under construction, also when a write-out
// fails part of the way, so the same values are written every way (the reference as finished
// lines put by the general record path) and the files compared.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <bit>
#include <csignal>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "files/run_start.h"
#include "files/step_locus.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/steps.h"
#include "textout/free_format.h"
#include "textout/free_item_text.h"

namespace fluxcal::testing {
namespace {

// Values of every form, and enough lines of them to fill several windows.
std::vector<float> sample_values() {
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 400.063f,
                                 4.711283f,
                                 1e7f,
                                 1e-7f,
                                 -2.5f,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    std::uint32_t bits = 0x3F800000;
    while (values.size() < 4000) {
        bits = bits * 1664525u + 1013904223u;
        values.push_back(std::bit_cast<float>(bits));
    }
    return values;
}

enum class LinePath { finished_line, items, reals };

// One data line of two reals, as a line of items or as a list of reals.
void write_two_reals(LinePath path, float first, float second) {
    if (path == LinePath::reals) {
        write_free_reals(27, {first, second});
    } else {
        write_free_line(27, {first, second});
    }
}

// Writes the header line, then two values a line, on unit 27; stops or fails on the way.
ChildOutcome write_lines(const ScratchDir& dir, LinePath path, rlim_t size_limit) {
    return run_child(
        [path] {
            start_run();
            open_step(79, 27, "out.dat");
            write_step(81, 27, "header");
            const std::vector<float> values = sample_values();
            for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
                if (path != LinePath::finished_line) {
                    set_step_locus("fluxcal", 91);
                    write_two_reals(path, values[i], values[i + 1]);
                    end_step();
                } else {
                    write_step(
                        91, 27,
                        " " + render_free_real(values[i]) + " " + render_free_real(values[i + 1]));
                }
            }
            close_step(94, 27);
            stop_step();
        },
        {.directory = dir.path(), .prepare = [size_limit] {
             signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{size_limit, size_limit};
             setrlimit(RLIMIT_FSIZE, &limit);
         }});
}

TEST(RealLine, WindowAndLineUnderConstructionWriteTheSameFile) {
    // No limit, then limits that stop the file inside a window and at its end.
    for (const rlim_t limit : {rlim_t{RLIM_INFINITY}, rlim_t{20000}, rlim_t{16384 + 7}}) {
        ScratchDir general;
        const ChildOutcome reference = write_lines(general, LinePath::finished_line, limit);
        EXPECT_EQ(reference.exit_status, limit == RLIM_INFINITY ? 0 : 2) << limit;
        for (const LinePath path : {LinePath::items, LinePath::reals}) {
            ScratchDir fast;
            const ChildOutcome in_window = write_lines(fast, path, limit);
            EXPECT_EQ(in_window.exit_status, reference.exit_status) << limit;
            EXPECT_EQ(in_window.err, reference.err) << limit;
            EXPECT_EQ(read_file(fast.file("out.dat")), read_file(general.file("out.dat"))) << limit;
        }
    }
}

// A line of reals as it stands in the file, by hand.
TEST(RealLine, DataLinesInTheFile) {
    ScratchDir dir;
    const ChildOutcome outcome = run_child(
        [] {
            start_run();
            open_step(79, 27, "out.dat");
            write_step(81, 27, "header");
            set_step_locus("fluxcal", 91);
            write_free_line(27, {400.5f, 1234.5678f});
            write_free_line(27, {-0.0f, 1e7f});
            write_free_line(27, {std::numeric_limits<float>::quiet_NaN(), 5e-7f});
            end_step();
            stop_step();
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(read_file(dir.file("out.dat")), "header\n 400.5 1234.5677\n -0. 1.E+7\n NaN 5.E-7\n");
}

// The first line after the open still cuts off an older, longer content, and one after a
// rewind does again, also when the rewind finds the window far from the start and drops it.
TEST(RealLine, FirstLineOfRealsCutsTheOlderContent) {
    for (const LinePath path : {LinePath::items, LinePath::reals}) {
        ScratchDir dir;
        write_file(dir.file("out.dat"), std::string(500, 'o') + "\n");
        const ChildOutcome outcome = run_child(
            [path] {
                start_run();
                open_step(79, 27, "out.dat");
                set_step_locus("fluxcal", 91);
                write_two_reals(path, 1.5f, 2.5f);
                for (int i = 0; i < 2000; ++i)
                    write_two_reals(path, 3.5f, 4.5f);
                end_step();
                rewind_step(41, 27);
                set_step_locus("fluxcal", 91);
                write_two_reals(path, 5.5f, 6.5f);
                end_step();
                stop_step();
            },
            {.directory = dir.path()});
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        EXPECT_EQ(read_file(dir.file("out.dat")), " 5.5 6.5\n");
    }
}

}  // namespace
}  // namespace fluxcal::testing
