// SPDX-License-Identifier: BSD-3-Clause
// A step of reals only takes its plain values straight from the record, or from the window
// when it holds the whole record, and hands everything else to the item-by-item path. Every way
// must give the same values, leave the unit at the same place and fail with the same report, so
// each content is read through all of them and compared.
#include <gtest/gtest.h>

#include <cstdlib>

#include "files/unit_table.h"
#include "textin/read_harness.h"
#include "textin/value_scan.h"

namespace fluxcal::testing {
namespace {

enum class RealPath { one_by_one, real_items, real_step };

constexpr RealPath fast_paths[] = {RealPath::real_items, RealPath::real_step};

// One step of count reals (at most four) through read_real_items or read_real_step, shown as
// read_one_step shows it.
void read_reals_at_once(RealPath path, std::size_t count) {
    set_step_locus("fluxcal", read_statement);
    float reals[4];
    float* items[4];
    for (std::size_t i = 0; i < count; ++i) {
        reals[i] = std::bit_cast<float>(untouched_real);
        items[i] = &reals[i];
    }
    if (path == RealPath::real_step) {
        read_real_step(read_unit, items, count);
    } else {
        begin_read_step(read_unit);
        read_real_items(items, count);
        end_read_step();
    }
    end_step();
    std::string line;
    for (std::size_t i = 0; i < count; ++i) {
        const auto bits = std::bit_cast<std::uint32_t>(reals[i]);
        line += (line.empty() ? "" : " ") + (bits == untouched_real ? "=" : shown_real(bits));
    }
    line += "\n";
    if (write(1, line.data(), line.size()) < 0) _exit(115);
}

// Where the step left the unit: the next step starts at that byte of the file.
void write_position() {
    const std::string line =
        "at " + std::to_string(find_unit(read_unit)->channel.logical_position) + "\n";
    if (write(1, line.data(), line.size()) < 0) _exit(115);
}

struct Steps {
    int count = 3;
    std::size_t items = 2;          // reals in each step
    std::int64_t record_limit = 0;  // the unit's, when not 0
};

// The steps on the content, each followed by the unit's position.
ChildOutcome read_steps(const std::string& content, RealPath path, Steps steps = {}) {
    ScratchDir dir;
    write_file(dir.file("in.dat"), content);
    return run_child(
        [path, steps] {
            start_run();
            open_step(56, read_unit, "in.dat");
            if (steps.record_limit > 0) find_unit(read_unit)->record_limit = steps.record_limit;
            std::string codes = "r";
            for (std::size_t i = 1; i < steps.items; ++i)
                codes += " r";
            for (int step = 0; step < steps.count; ++step) {
                if (path == RealPath::one_by_one) {
                    read_one_step(codes);
                } else {
                    read_reals_at_once(path, steps.items);
                }
                write_position();
            }
            stop_step();
        },
        {.directory = dir.path()});
}

void expect_same_as_one_by_one(const std::string& content, Steps steps = {}) {
    const ChildOutcome one_by_one = read_steps(content, RealPath::one_by_one, steps);
    for (const RealPath path : fast_paths) {
        const ChildOutcome at_once = read_steps(content, path, steps);
        const std::string shown = "path " + std::to_string(static_cast<int>(path)) + ", " +
                                  std::to_string(steps.items) + " items, content \"" +
                                  content.substr(0, 60) + "\"";
        EXPECT_EQ(at_once.out, one_by_one.out) << shown;
        EXPECT_EQ(at_once.err, one_by_one.err) << shown;
        EXPECT_EQ(at_once.exit_status, one_by_one.exit_status) << shown;
    }
}

TEST(RealItems, BothPathsReadTheSame) {
    const std::string contents[] = {
        "  385.000     125.27\n 385.17 125.3\n-1 +2\n",
        "385.0,125.27\n1.0 , 2.0\n3.,.5\n",
        "385.0\n125.27\n3 4\n5 6\n",   // the second item in the next record
        "385.0,,125.27\n , 2\n7 8\n",  // null values
        "1.5/\n2 3\n4 5\n",            // a slash ends the step
        "2*1.5\n3*\n1 2\n",            // repeat counts
        "1.5e3 -2.5D-1\n1.5 2E\n",     // an exponent, then a bad one
        "-Inf nan\n+inf 1\n2 3\n",     // words
        "1.5 x\n",                     // a bad value after a plain one
        "1.5\n",                       // the file ends inside the step
        "",                            // no record at all
        "1.5\t2.5\r\n- 3\n+ .\n",      // tabs, carriage return, a lone sign
        "1.5,2.5,3.5\n4 5 6\n7 8",     // values beyond the items; no last line feed
        "12345678901234567890 0.1\n1.00000005960464477539 3.4028236e38\n1 2\n",
        "1.5'a' 2\n",  // text right after a number
    };
    for (const std::string& content : contents)
        expect_same_as_one_by_one(content);
}

// The window's bytes run on past the record: a line feed, and only a line feed, closes the last
// value, and what follows the values up to it is skipped.
TEST(RealItems, RecordEndsInTheWindow) {
    const std::string contents[] = {
        "1.5 2.5\n3.5\n4.5 5.5\n",       // the second value in the next record
        "1.5 2.5 3.5 rest\n4 5\n6 7\n",  // values and text beyond the items
        "1.5 2.5e\n3 4\n",               // an exponent cut by the line end
        "1.5 2.5\r\n3 4\r\r\n5 6\r\n",   // carriage returns at the line end and before it
        "1.5,\n2.5\n3 4\n",              // a comma at the end of the record
        "1.5 2.5\n\n3 4\n",              // a blank record between
        "\n1.5 2.5\n3 4\n",              // the first item's search through a blank record
        "1.5 2.5\n3 4",                  // the last record without its line feed
        "1.5\t2.5\t\n3 4\n5 6\n",        // tabs around the values
    };
    for (const std::string& content : contents)
        expect_same_as_one_by_one(content);
}

// Records of every length cut by the end of the window at each of their bytes: inside a value,
// between values, just before the line feed and just after it.
TEST(RealItems, RecordsAcrossTheWindowEnd) {
    std::string records;
    while (records.size() < 16384 + 64)
        records += "  385.125   18000.25\n";
    const int steps = static_cast<int>(records.size() / 21) + 2;
    for (std::size_t shift = 0; shift < 21; ++shift)
        expect_same_as_one_by_one(std::string(shift, ' ') + "1 2\n" + records, {.count = steps});
}

// Steps of one to four reals, the record after the first read from the window: fewer values in
// a record than the step has items, as many, and more.
TEST(RealItems, StepsOfOneToFourReals) {
    const std::string content = "1 2 3 4\n5 6 7\n8\n9 10 11 12 13\n14,15 16 17\n";
    for (std::size_t items = 1; items <= 4; ++items)
        expect_same_as_one_by_one(content, {.count = 6, .items = items});
}

// A record longer than the unit allows fails the step whichever way it is read.
TEST(RealItems, RecordLengthLimit) {
    expect_same_as_one_by_one("1 2\n385.000 18000.00\n3 4\n", {.record_limit = 10});
    expect_same_as_one_by_one("1 2\n1234 5678\n", {.record_limit = 10});
}

// The path for reals on its own, against values worked out by hand.
TEST(RealItems, PlainValuesAndTheirPlaces) {
    for (const RealPath path : fast_paths) {
        EXPECT_EQ(read_steps("  385.000     125.27\n1,2 remark\n 0.5 , -0\n", path).out,
                  "385 125.269997\nat 21\n1 2\nat 32\n0.5 -0\nat 42\n");
        const ChildOutcome ended = read_steps("1.5 2.5\n3.5\n", path);
        EXPECT_EQ(ended.out, "1.5 2.5\nat 8\n");
        EXPECT_EQ(ended.err, report(read_locus, "End of file"));
    }
}

// A real in the window's bytes: closed by a terminator or a line feed, never by the end of the
// bytes, which may cut it. The values are strtof's.
TEST(RealItems, PlainRealInLine) {
    struct Case {
        std::string text;
        std::size_t length;  // 0: not taken
    };
    const Case cases[] = {
        {"385.1\n2", 5}, {"385.1 2", 5}, {"385.1,2", 5}, {"385.1/", 5}, {"385.1\r\n", 5},
        {"-2.5e3\n", 6}, {"385.1", 0},   {"1.5e\n", 0},  {"\n1\n", 0},  {"", 0},
        {"2*3\n", 0},    {"1.5x\n", 0},  {"inf\n", 0},
    };
    for (const Case& c : cases) {
        float value = -1;
        std::size_t length = 0;
        const bool taken = plain_real_in_line(c.text, value, length);
        EXPECT_EQ(taken, c.length > 0) << c.text;
        if (!taken || c.length == 0) continue;
        EXPECT_EQ(length, c.length) << c.text;
        EXPECT_EQ(value, std::strtof(c.text.c_str(), nullptr)) << c.text;
    }
}

}  // namespace
}  // namespace fluxcal::testing
