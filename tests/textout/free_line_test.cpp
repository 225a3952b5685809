// SPDX-License-Identifier: BSD-3-Clause
// Free-format write steps on files and standard output, and the line under construction.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

#include "files/connection.h"
#include "files/run_error.h"
#include "files/run_start.h"
#include "files/step_locus.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/steps.h"
#include "textout/free_format.h"
#include "textout/output_line.h"

namespace fluxcal::testing {
namespace {

// Free-format write steps run in a child process, whose exit status, error text and written lines
// are then compared with the expected ones. A write step there sets its locus, writes one line and
// ends before the next begins, and stop_step ends the run. The OutputLine tests drive the line
// buffer directly: start() must come before any writing, after which the tests check how the
// capacity grows and how the position can run ahead of the stored characters.
TEST(FreeLine, ExtremaFileLines) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(95, 1, "minimum.out");
            set_step_locus("fluxcal", 96);
            write_free_line(1, {650, 720});
            end_step();
            set_step_locus("fluxcal", 96);
            write_free_line(1, {0, -1});
            end_step();
            set_step_locus("fluxcal", 96);
            // The minimum comes from numeric_limits because -2147483648 is a minus applied to a
            // literal that does not fit a 32-bit int, so the item would get a wider type.
            write_free_line(1, {2147483647, std::numeric_limits<std::int32_t>::min()});
            end_step();
            close_step(97, 1);
            stop_step();
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(read_file(dir.file("minimum.out")), " 650 720\n 0 -1\n 2147483647 -2147483648\n");
}

TEST(FreeLine, TerminalAndDataLinesOnStandardOutput) {
    const auto outcome = run_child([] {
        start_run();
        set_step_locus("fluxcal", 40);
        write_free_line(default_unit, {0.85f, 2.5f});
        end_step();
        set_step_locus("fluxcal", 91);
        write_free_line(default_unit, {400.5f, 1234.5678f});
        end_step();
        set_step_locus("fluxcal", 91);
        write_free_line(default_unit, {-0.0f, std::numeric_limits<float>::infinity()});
        end_step();
        set_step_locus("fluxcal", 91);
        // A step without items still makes a record: the single blank that starts a line, then the
        // line end.
        write_free_line(default_unit, {});
        end_step();
        stop_step();
    });
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.out, " 0.85 2.5\n 400.5 1234.5677\n -0. +Inf\n \n");
}

// The index pack only supplies a count. Each index is discarded by the comma expression, which
// yields value, so the braced list gets one copy per index and its length is fixed at compile
// time.
template <std::size_t... I>
void write_copies(float value, std::index_sequence<I...>) {
    write_free_line(default_unit, {((void)I, value)...});
}

// 140 items of 15 characters pass the first 2000-character buffer part way through the line.
TEST(FreeLine, LineLongerThanTheFirstBuffer) {
    const auto outcome = run_child([] {
        start_run();
        set_step_locus("fluxcal", 91);
        // 133 items fill 1995 characters, so the 134th runs across position 2000 and must come out
        // whole after the buffer grows.
        write_copies(-std::numeric_limits<float>::max(), std::make_index_sequence<140>());
        end_step();
        stop_step();
    });
    std::string expected;
    for (int i = 0; i < 140; ++i)
        expected += " -3.4028235E+38";
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.out, expected + "\n");
}

// The limit is checked before any room is taken, so it can be reached without a huge buffer.
TEST(FreeLine, RecordLengthLimitIsARunError) {
    const auto outcome = run_child([] {
        start_run();
        set_step_locus("fluxcal", 96);
        OutputLine line;
        line.start();
        line.move_right(record_length_limit - 5);
        line.require_room(5);
        // From 5 before the limit, 5 characters would end exactly on it; these 6 end one past it.
        line.write("123456");
        // Reached only if the write returns, and then the success status makes the check for
        // status 2 fail.
        end_process(ExitStatus::success);
    });
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 96 of file fluxcal\n",
                                  "Writing more data than the record size (RECL)"));
}

// The capacity doubles, or becomes the needed size if that is larger, and stops at 1000000000:
// doubling 500000001 would give 1000000002.
TEST(OutputLineBuffer, GrowthRule) {
    EXPECT_EQ(grown_line_capacity(2000, 2001), 4000);
    EXPECT_EQ(grown_line_capacity(2000, 9000), 9000);
    EXPECT_EQ(grown_line_capacity(500000000, 500000001), 1000000000);
    EXPECT_EQ(grown_line_capacity(500000001, 500000002), 1000000000);
    EXPECT_EQ(grown_line_capacity(300000000, 300000001), 600000000);
}

TEST(OutputLineBuffer, GrowsKeepingItsCharacters) {
    OutputLine line;
    line.start();
    EXPECT_EQ(line.capacity(), 2000);
    // One character of room is left, so the two of "bc" need 2001 and force the growth from 2000
    // to 4000.
    const std::string first(1999, 'a');
    line.write(first);
    line.write("bc");
    EXPECT_EQ(line.capacity(), 4000);
    EXPECT_EQ(line.finished(), first + "bc");
    line.start();
    EXPECT_EQ(line.finished(), "");
}

// Characters may be stored in place only at the end mark and within the buffer as it is.
TEST(OutputLineBuffer, PlaceAtPosition) {
    OutputLine line;
    EXPECT_EQ(line.place_at_position(1), nullptr);
    line.start();
    char* place = line.place_at_position(2000);
    ASSERT_NE(place, nullptr);
    place[0] = 'x';
    place[1] = 'y';
    // Characters stored through the pointer join the line only once the position is advanced over
    // them. That leaves 1998 of the 2000 places, hence the two requests below.
    line.advance_over(2);
    EXPECT_EQ(line.finished(), "xy");
    EXPECT_EQ(line.place_at_position(1999), nullptr);
    EXPECT_NE(line.place_at_position(1998), nullptr);
    // The position now lies past the end mark, so no place is given although there is room: the
    // skipped column has not been filled with a blank yet.
    line.move_right(1);
    EXPECT_EQ(line.place_at_position(1), nullptr);
}

// A move adds blanks only once something is written after it.
TEST(OutputLineBuffer, MovesAddNothingAtTheEnd) {
    OutputLine line;
    line.start();
    line.write("ab");
    line.move_right(3);
    EXPECT_EQ(line.finished(), "ab");
    EXPECT_EQ(line.position(), 5);
    line.write("c");
    EXPECT_EQ(line.finished(), "ab   c");
}

}  // namespace
}  // namespace fluxcal::testing
