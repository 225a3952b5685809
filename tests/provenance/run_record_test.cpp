// SPDX-License-Identifier: BSD-3-Clause
// The notes a run's watch writes, read back; a torn last note is left out.
#include "provenance/run_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "files/run_watch.h"

namespace fluxcal::provenance {
namespace {

Connection file_named(std::string name, int descriptor) {
    Connection connection;
    connection.unit = 25;
    connection.name = std::move(name);
    connection.channel.descriptor = descriptor;
    return connection;
}

TEST(RunRecord, ReadsBackWhatTheWatchNoted) {
    const int record = make_record_file();
    ASSERT_GE(record, 0);
    const int input = make_record_file();
    ASSERT_EQ(write(input, "abc", 3), 3);
    keep_record_in(record);
    const RunWatch* watch = run_watch();
    ASSERT_NE(watch, nullptr);
    watch->closing(file_named("curve.dat   ", input), false);
    watch->standard_output(" 1", 2);
    watch->standard_output(" 2\n", 3);
    watch->closing(file_named("", 1), true);  // a standard stream is no file of the run
    watch->closing_in_report(file_named(std::string("out\0x  ", 7), -1), true);
    watch->closing_in_report(file_named("spectrum", -1), false);
    watch->reporting(67);
    watch->reporting(61);  // a nested report's step is not the run's
    watch_run(nullptr);
    ASSERT_EQ(write(record, "W 0 9\nshort", 11), 11);  // torn: nine bytes announced, five given

    const auto read = read_record(record);
    close(record);
    close(input);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->standard_output, " 1 2\n");
    EXPECT_EQ(read->statement, 67);
    ASSERT_EQ(read->files.size(), 3u);
    EXPECT_EQ(read->files[0].name, "curve.dat");
    EXPECT_TRUE(read->files[0].digested);
    EXPECT_FALSE(read->files[0].wrote);
    EXPECT_EQ(read->files[0].size, 3);
    // FIPS 180-2's example "abc".
    EXPECT_EQ(read->files[0].sha256,
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(read->files[1].name, "out");
    EXPECT_TRUE(read->files[1].wrote);
    EXPECT_EQ(read->files[2].name, "spectrum");
    EXPECT_FALSE(read->files[2].wrote);
    EXPECT_FALSE(read->files[2].digested);
}

}  // namespace
}  // namespace fluxcal::provenance
