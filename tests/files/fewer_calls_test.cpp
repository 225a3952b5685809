// SPDX-License-Identifier: BSD-3-Clause
// The calls a run leaves out change nothing it does: a window kept across a rewind holds only
// what the file holds, the standard streams are looked up once for every open, and a standard
// stream on a terminal still gets each line at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "files/record_io.h"
#include "files/run_start.h"
#include "files/step_connection.h"
#include "files/step_locus.h"
#include "files/unit_operations.h"
#include "files/unit_table.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/steps.h"

namespace fluxcal::testing {
namespace {

constexpr UnitNumber unit = 25;

class KeptWindowTest : public ::testing::Test {
  protected:
    void TearDown() override { close_unit(unit); }
    ScratchDir dir_;
};

// The bytes of one read step that takes count bytes from the unit's next byte on.
std::string read_step_of(UnitNumber unit_number, std::size_t count) {
    set_step_locus("fluxcal", 43);
    Connection& connection = connection_for_step(unit_number, StepDirection::read);
    std::string text;
    while (text.size() < count) {
        const std::string_view bytes = read_bytes(connection);
        if (bytes.empty()) break;
        const std::size_t taken = std::min(bytes.size(), count - text.size());
        text.append(bytes.substr(0, taken));
        take_bytes(connection, taken);
    }
    end_step();
    return text;
}

// Read past its first window, the channel holds a later part of the file: the first record
// comes from the file again.
TEST_F(KeptWindowTest, RewindAfterTheFirstWindowReadsFromTheStart) {
    const std::string file = dir_.file("curve.dat");
    std::string content = "first record\n";
    while (content.size() < 40000)
        content += "400 0.38031 2.5 1.2\n";
    write_file(file, content);
    open_unit(unit, file);
    EXPECT_EQ(read_step_of(unit, 20000), content.substr(0, 20000));
    rewind_step(41, unit);
    EXPECT_EQ(read_all_step(43, unit), content);
}

// A record written after a read cuts the file; the window must not show the bytes cut off.
TEST_F(KeptWindowTest, RewindAfterACutReadsOnlyWhatTheFileHolds) {
    const std::string file = dir_.file("curve.dat");
    write_file(file, "a\nb\nc\n");
    open_unit(unit, file);
    EXPECT_EQ(read_step_of(unit, 2), "a\n");
    write_step(91, unit, "X");
    rewind_step(41, unit);
    EXPECT_EQ(read_all_step(43, unit), "a\nX\n");
    EXPECT_EQ(read_file(file), "a\nX\n");
}

// Reading an empty file leaves a window without bytes, which says nothing about the file: the
// rewind asks the file and finds it empty.
TEST_F(KeptWindowTest, RewindKeepsTheEmptyFileAtItsEnd) {
    open_unit(unit, dir_.file("empty.dat"));
    EXPECT_EQ(read_all_step(39, unit), "");
    rewind_step(41, unit);
    EXPECT_EQ(find_unit(unit)->end_of_file, EndOfFile::at_end);
}

// Every open, not only the first, compares the path with the standard streams.
TEST(StreamIdentity, EveryOpenSeesTheFileHeldByStandardOutput) {
    ScratchDir dir;
    write_file(dir.file("fluxcal.in"), "curve.dat\n");
    write_file(dir.file("out.dat"), "");
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(27, 24, "fluxcal.in");
            close_step(36, 24);
            open_step(79, 27, name_entry("out.dat"));
        },
        {.directory = dir.path(), .prepare = redirect(1, "out.dat", O_WRONLY)});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err,
              report("At line 79 of file fluxcal\n", "File already opened in another unit"));
}

// Standard output on a terminal: the line is there when its write step ends, long before the
// stop would write out a buffer. The child looks at the terminal's other end itself.
TEST(StreamIdentity, StandardOutputOnATerminalGetsItsLineAtOnce) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    const auto outcome = run_child(
        [master] {
            start_run();
            write_step(40, 6, " 0.85 2.5");
            pollfd waiting{master, POLLIN, 0};
            _exit(poll(&waiting, 1, 2000) == 1 ? 0 : 60);
        },
        {.prepare = redirect(1, terminal, O_WRONLY | O_NOCTTY)});
    close(master);
    EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
}  // namespace fluxcal::testing
