// SPDX-License-Identifier: BSD-3-Clause
// A record is held only as far as a read step needs it: an endless one (/dev/zero) or one of
// 2 GiB fails at its read step with the record-size error, as it always did, while the run or
// the check stays within a few MiB; a record within the limit that spans many windows is still
// read whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "cli/tool_command.h"
#include "support/scratch_dir.h"

namespace fluxcal::testing {
namespace {

// Far above what a run needs for its buffers, far below the gigabyte such a record once took.
constexpr long memory_bound_kib = 64 * 1024;

const std::string expected_run = FLUXCAL_TEST_DATA "/../../tests/data/example-run/";

std::string control_naming(const std::string& spectrum) {
    return "response.dat\n" + spectrum + "\n1.5\nstar_cal.dat\n1000.0\n";
}

struct Measured {
    ChildOutcome outcome;
    long peak_kib = 0;
};

Measured run_measured(const std::vector<std::string>& args, const std::string& directory) {
    rusage usage{};
    Measured measured;
    measured.outcome = finish_tool(start_tool(args, directory), &usage);
    measured.peak_kib = usage.ru_maxrss;
    return measured;
}

// A sparse file of 2 GiB: one record of zero bytes, with no line feed.
std::string two_gib_record(const ScratchDir& dir) {
    const std::string path = dir.file("big.dat");
    write_file(path, "");
    EXPECT_EQ(truncate(path.c_str(), std::int64_t{2} << 30), 0);
    return "big.dat";
}

TEST(RecordMemory, AnEndlessOrHugeRecordFailsAtItsStepInAFewMiB) {
    ScratchDir dir;
    write_tree(dir.path(), example_inputs());
    const std::string big = two_gib_record(dir);
    for (const std::string& spectrum : {std::string("'/dev/zero'"), big}) {
        write_tree(dir.path(), {{"fluxcal.in", control_naming(spectrum)}});
        const Measured run = run_measured({}, dir.path());
        EXPECT_EQ(run.outcome.exit_status, 2) << spectrum;
        const std::string name = spectrum == big ? big : "/dev/zero";
        EXPECT_EQ(run.outcome.err.rfind("At line 61 of file fluxcal (Unit 26 \"" + name, 0), 0)
            << run.outcome.err;
        EXPECT_NE(run.outcome.err.find("\nZelkor runtime error: Reading more data than the "
                                       "record size (RECL)\n"),
                  std::string::npos)
            << run.outcome.err;
        EXPECT_LT(run.peak_kib, memory_bound_kib) << spectrum;
    }
    // The check reads the huge record as the run does.
    const Measured check = run_measured({"--check", "."}, dir.path());
    EXPECT_EQ(check.outcome.exit_status, 2);
    EXPECT_NE(check.outcome.out.find("Reading more data than the record size"), std::string::npos)
        << check.outcome.out;
    EXPECT_LT(check.peak_kib, memory_bound_kib);
}

// The control file's first name after 3 MiB of blanks, its record far longer than the bytes
// held while its end is sought: the run reads it and goes through as with the plain file.
TEST(RecordMemory, ARecordWithinTheLimitIsReadWholeHoweverLong) {
    ScratchDir dir;
    write_tree(dir.path(), example_inputs());
    write_tree(dir.path(),
               {{"fluxcal.in", std::string(3 << 20, ' ') + control_naming("star.dat")}});
    const Measured run = run_measured({}, dir.path());
    EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.err;
    EXPECT_EQ(read_file(dir.file("star_cal.dat")), read_file(expected_run + "star_cal.dat"));
    EXPECT_EQ(read_file(dir.file("minimum.out")), read_file(expected_run + "minimum.out"));
}

}  // namespace
}  // namespace fluxcal::testing
