// SPDX-License-Identifier: BSD-3-Clause
// Input that is huge or meaningless ends with a value or a message, never a crash or a hang.
#include <gtest/gtest.h>

#include <random>

#include "read_harness.h"

namespace fluxcal::testing {
namespace {

// The end of the file closes this record, so all 100,000,001 bytes belong to it and the 7 is found
// only after the last blank.
TEST(ReadHostile, HundredMegabyteRecordWithoutLineFeed) {
    expect_read_case({std::string(100000000, ' ') + "7", {"i"}, "7\n", ""});
}

// 1 + 2^-24 + 10^-10000027: just above the tie between 1 and its upper neighbour.
TEST(ReadHostile, TenMillionDigitMantissa) {
    // Only the final 1, behind ten million zeros, lifts the number off the tie. A scanner that
    // dropped it would round the exact tie to the even neighbour and give 1, not 1.00000012.
    const std::string above_tie = "1.000000059604644775390625" + std::string(10000000, '0') + "1";
    expect_read_case({above_tie + "\n", {"r"}, "1.00000012\n", ""});
    expect_read_case({"1" + std::string(10000000, '0') + "\n",
                      {"i"},
                      "",
                      "Integer overflow while reading item 1"});
    // The scan has to run on to the closing quote, though only the first two characters are kept.
    expect_read_case({"'" + std::string(10000000, 'q') + "'\n", {"t2"}, "[qq]\n", ""});
}

TEST(ReadHostile, FileOfOnlyBlanks) {
    std::string blanks;
    for (int i = 0; i < 20000; ++i)
        blanks += "    \t  \r\n\n";
    expect_read_case({blanks, {"r"}, "", "End of file"});
}

TEST(ReadHostile, FixedGarbage) {
    // The explicit length 4 keeps the NUL, which would otherwise end the string. The literals
    // before 1.5 are split because a hex escape takes every hex digit after it and would swallow
    // the 1.
    const ReadCase cases[] = {
        {std::string("\x01\x02\xff\x00", 4), {"r"}, "", "Bad real number in item 1 of list input"},
        {"\x7f\x1b[0m", {"i"}, "", "Bad integer for item 1 in list input"},
        {"\xef\xbb\xbf"
         "1.5\n",
         {"r"},
         "",
         "Bad real number in item 1 of list input"},
        {"\xef\xbb\xbf"
         "1.5\n",
         {"t6"},
         "[\xef\xbb\xbf"
         "1.5]\n",
         ""},
    };
    for (const ReadCase& c : cases)
        expect_read_case(c);
}

bool is_read_message(const std::string& message) {
    static const char* const known[] = {
        "End of file",
        "Bad integer for item ",
        "Integer overflow while reading item ",
        "Bad real number in item ",
        "Bad infinity in item ",
        "Bad not-a-number in item ",
        "Zero repeat count in item ",
        "Repeat count overflow in item ",
        "Read type ",
    };
    for (const char* start : known) {
        // A backward search from position 0 can match only there, so this asks whether the message
        // begins with start.
        if (message.rfind(start, 0) == 0) return true;
    }
    return false;
}

// Random bytes, weighted toward the characters with a role, read by steps of every item kind:
// each run ends normally or with one of the reader's messages.
TEST(ReadHostile, RandomBytesEndWithAValueOrAMessage) {
    const std::string weighted = "0123456789+-.eEdD*,/ \t\r\n\n'\"iInNaAfFtTyY()x";
    // The standard fixes this engine's sequence for a seed, and plain remainders avoid the
    // library's distributions, whose results may differ, so a run number names the same content
    // everywhere.
    std::mt19937 engine(7001);
    for (int run = 0; run < 150; ++run) {
        std::string content;
        const int length = static_cast<int>(engine() % 200);
        for (int i = 0; i < length; ++i) {
            content += engine() % 4 == 0 ? static_cast<char>(engine() % 256)
                                         : weighted[engine() % weighted.size()];
        }
        const auto outcome = run_read_steps(content, {"i r t5", "r r", "t3 i r i", "r"});
        EXPECT_EQ(outcome.signal, 0) << run;
        if (outcome.exit_status == 0) {
            EXPECT_EQ(outcome.err, "") << run;
            continue;
        }
        EXPECT_EQ(outcome.exit_status, 2) << run;
        const std::string prefix = read_locus + traceback_line + "Zelkor runtime error: ";
        // Fatal, because the substr below throws if the report is shorter than the prefix.
        ASSERT_EQ(outcome.err.rfind(prefix, 0), 0u) << outcome.err;
        EXPECT_TRUE(is_read_message(outcome.err.substr(prefix.size()))) << outcome.err;
    }
}

}  // namespace
}  // namespace fluxcal::testing
