// SPDX-License-Identifier: BSD-3-Clause
// The data lines take their corrections in blocks computed ahead of the lines. A write-out that
// fails while a data line is put must still name that line's step and leave exactly the lines
// before it, at the first and at the last point of a block alike; a point that cannot be read
// still ends the run before the output file is opened.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "faults/whole_run.h"
#include "run/correction.h"

namespace fluxcal::testing {
namespace {

constexpr std::int64_t buffer_bytes = 16384;
constexpr std::int64_t header_bytes = 118;  // the header line and its line feed

// Data lines by hand, over a flat curve with every scale 1 and signal_min 0: the wavelength as
// read, then the signal itself, which tells the lines apart (2000 to 7999, all of four digits).
std::string long_line(std::size_t n) {
    return " 500.0625 " + std::to_string(2000 + n) + ".\n";
}
std::string short_line(std::size_t n) {
    return " 500.5 " + std::to_string(2000 + n) + ".\n";
}

// The spectrum of the lines: point 1 before the window, one point per line from point 2 on, one
// more point that the window's end leaves out, and a last one at 740 with signal 0, which ends
// the window and makes signal_min 0.
std::string spectrum_of(const std::vector<std::string>& lines) {
    std::string points;
    for (const std::string& line : lines)
        points += line.substr(1);
    points += long_line(lines.size()).substr(1) + "740 0\n";
    return std::to_string(lines.size() + 3) +
           " STAR_0001 NIGHT_012 EXP 1200.0 AIR 1.15 JDN 2453748.5 'MODE A'\n390 5\n" + points;
}

std::string flat_curve() {
    std::string curve = "400 1 1 1\n";
    for (int i = 2; i <= 67; ++i)
        curve += std::to_string(395 + 5 * i) + " 1\n";
    return curve;
}

Example inputs_of(const std::string& spectrum) {
    Example example;
    example.inputs = {{"fluxcal.in", "response.dat\nstar.dat\n1\nstar_cal.dat\n1\n"},
                      {"response.dat", flat_curve()},
                      {"star.dat", spectrum}};
    return example;
}

// The line whose record finds the buffer full: the header line's cut wrote the buffer out but
// left the window where it was, so the data lines fill what the header line left of it.
std::size_t first_line_past_the_buffer(const std::vector<std::string>& lines) {
    std::int64_t end = header_bytes;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const auto record = static_cast<std::int64_t>(lines[n].size()) - 1;
        if (end + record > buffer_bytes) return n + 1;
        end += record + 1;
    }
    return 0;
}

TEST(DataLineFaults, FailingWriteOutAtABlockEdgeKeepsTheLinesBefore) {
    static_assert(1024 % correction_block_points == 0);
    // Short lines ahead of the long ones move the full buffer onto the wanted line.
    const struct {
        std::size_t failing_line;
        std::size_t short_lines;
    } cases[] = {{1024, 36}, {1025, 40}};  // the last point of a block, the first of the next
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        for (std::size_t n = 0; n < 1500; ++n)
            lines.push_back(n < c.short_lines ? short_line(n) : long_line(n));
        ASSERT_EQ(first_line_past_the_buffer(lines), c.failing_line);
        const Example example = inputs_of(spectrum_of(lines));
        // Write 1 is the header line's cut; write 2 is the write-out the failing line needs.
        const CaseResult result =
            run_with(example, {.call = FileCall::write, .fault = Fault::no_space, .k = 2});
        EXPECT_TRUE(result.injected);
        EXPECT_EQ(result.outcome.exit_status, 2) << c.failing_line;
        EXPECT_EQ(result.outcome.err, report("At line 91 of file fluxcal (Unit 27 \"star_cal.dat" +
                                                 std::string(33, ' ') + "\")\n",
                                             "No space left on device"))
            << c.failing_line;
        const std::string& written =
            result.files.count("star_cal.dat") ? result.files.at("star_cal.dat") : "";
        std::string before;
        for (std::size_t n = 0; n + 1 < c.failing_line; ++n)
            before += lines[n];
        ASSERT_GE(written.size(), header_bytes) << c.failing_line;
        EXPECT_EQ(written[header_bytes - 1], '\n') << c.failing_line;
        EXPECT_EQ(written.substr(header_bytes), before) << c.failing_line;
    }
}

TEST(DataLineFaults, BadPointAtABlockEdgeEndsTheRunBeforeTheOutputOpens) {
    // Data line k is point k + 1: the last point of the first block, then the first of the next.
    for (const std::int64_t point : {correction_block_points + 1, correction_block_points + 2}) {
        std::vector<std::string> lines;
        for (std::size_t n = 0; n < 600; ++n)
            lines.push_back(long_line(n));
        lines[static_cast<std::size_t>(point - 2)] = " 500.0625 1000.x\n";
        const Example example = inputs_of(spectrum_of(lines));
        const CaseResult result = run_with(example, {});
        EXPECT_EQ(result.outcome.exit_status, 2) << point;
        EXPECT_EQ(result.outcome.err, report("At line 67 of file fluxcal (Unit 26 \"star.dat" +
                                                 std::string(37, ' ') + "\")\n",
                                             "Bad real number in item 2 of list input"))
            << point;
        EXPECT_EQ(result.files.count("star_cal.dat"), 0u) << point;
        EXPECT_EQ(result.files.count("minimum.out"), 0u) << point;
    }
}

}  // namespace
}  // namespace fluxcal::testing
