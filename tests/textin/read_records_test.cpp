// SPDX-License-Identifier: BSD-3-Clause
// Records as the reader cuts them from a file, and where each read step leaves its unit.
#include <gtest/gtest.h>

#include "files/unit_table.h"
#include "read_harness.h"

namespace fluxcal::testing {
namespace {

const std::string end_of_file = "End of file";
const std::string too_long = "Reading more data than the record size (RECL)";

TEST(ReadRecords, LineEnds) {
    const ReadCase cases[] = {
        {"1\n2\n", {"r", "r"}, "1\n2\n", ""},
        {"1\r\n2\r\n", {"r", "r"}, "1\n2\n", ""},
        {"1\n2", {"r", "r"}, "1\n2\n", ""},
        // Lines ending in a carriage return alone are one record.
        {"1\r2\r3\r", {"r r", "r"}, "1 2\n", end_of_file},
        // Only the carriage return right before the line feed goes.
        {"'a\rb'\r\n", {"t4"}, "[a\rb ]\n", ""},
        {"'ab\r\ncd'\n", {"t5"}, "[abcd ]\n", ""},
        {"'ab\r", {"t5"}, "", end_of_file},
        {"x\r\r\n", {"t3"}, "[x  ]\n", ""},
    };
    for (const ReadCase& c : cases)
        expect_read_case(c);
}

TEST(ReadRecords, EmptyAndBlankFiles) {
    const ReadCase cases[] = {
        {"", {"r"}, "", end_of_file},
        {"\n", {"i"}, "", end_of_file},
        {"\n\n  \n\t\r\n", {"t3"}, "", end_of_file},
        {std::string(100000, ' ') + "\n" + std::string(5000, '\n'), {"r"}, "", end_of_file},
        {"\n\n  \n\t\n5\n", {"i"}, "5\n", ""},
        {"1 2", {"r r r"}, "", end_of_file},
        {"1\n", {"r", "r"}, "1\n", end_of_file},
    };
    for (const ReadCase& c : cases)
        expect_read_case(c);
}

// Every byte but the line end is a character: NUL and bytes above 127 are stored in text and
// refused in numbers.
TEST(ReadRecords, ControlAndHighBytesAreOrdinary) {
    const std::string raw("'a\0b\xff\x0c'\n", 8);
    const ReadCase cases[] = {
        {raw, {"t6"}, std::string("[a\0b\xff\x0c ]\n", 9), ""},
        {"\x80\xfe\n", {"t3"}, "[\x80\xfe ]\n", ""},
        {std::string("\0", 1), {"r"}, "", "Bad real number in item 1 of list input"},
        {std::string("\0", 1), {"i"}, "", "Bad integer for item 1 in list input"},
        {"7\xa0", {"r"}, "", "Bad real number in item 1 of list input"},
        {"\x0c"
         "5",
         {"i"},
         "",
         "Bad integer for item 1 in list input"},
    };
    for (const ReadCase& c : cases)
        expect_read_case(c);
}

// A limit of 10: a record counted with its line feed and carriage return may have 10 bytes.
TEST(ReadRecords, RecordLengthLimit) {
    const auto limit_ten = [] { find_unit(read_unit)->record_limit = 10; };
    const ReadCase cases[] = {
        {"123456789\n", {"i"}, "123456789\n", ""},
        {"1234567\r\n", {"i"}, "1234567\n", ""},
        {"1234567890", {"i"}, "1234567890\n", ""},
        {"1234567890\n", {"i"}, "", too_long},
        {"123456789\r\n", {"i"}, "", too_long},
        {"12345678\r\n", {"i"}, "12345678\n", ""},
        {"1\n12345678901\n", {"i", "i"}, "1\n", too_long},
        {"1\n12345678901\n", {"i"}, "1\n", ""},  // the long record is never read
    };
    for (const ReadCase& c : cases)
        expect_read_case(c, limit_ten);
}

// Records longer than a read window are gathered whole, and checked as they grow.
TEST(ReadRecords, RecordsSpanningReadWindows) {
    const std::string long_blank(40000, ' ');
    expect_read_case({long_blank + "7 8\n9\n", {"i", "i"}, "7\n9\n", ""});
    expect_read_case({"1\n" + long_blank + "\r\n" + "2", {"i", "i"}, "1\n2\n", ""});
    // The carriage return ends the first window and the line feed begins the second.
    const std::string digits(16382, '1');
    expect_read_case({"'" + digits + "\r\nx'\n", {"t16385"}, "[" + digits + "x  ]\n", ""});
    const auto limit = [] { find_unit(read_unit)->record_limit = 30000; };
    expect_read_case({std::string(30000, ' ') + "\n5", {"i"}, "", too_long}, limit);
    expect_read_case({std::string(29999, ' ') + "\n5", {"i", "i"}, "5\n", end_of_file}, limit);
    expect_read_case({std::string(29998, ' ') + "5\n6", {"i", "i"}, "5\n6\n", ""}, limit);
}

TEST(ReadRecords, StepEndsAtTheRecordAfterItsLastOne) {
    const ReadCase cases[] = {
        {"1 2 3\n4 5\n", {"r r", "r"}, "1 2\n4\n", ""},
        {"1\n2\n3\n", {"r r", "r"}, "1 2\n3\n", ""},
        {"1\n\n\n2\n", {"r", "r"}, "1\n2\n", ""},
        {"'a\nb' 7\n8\n", {"t2 i", "i"}, "[ab] 7\n8\n", ""},
        {"1 / 2\n3\n", {"r r", "r"}, "1 =\n3\n", ""},
        {"3*7\n8\n", {"i i", "i"}, "7 7\n8\n", ""},
        {"inf x\n2\n", {"r", "r"}, "inf\n2\n", ""},
        {"1,\n\n2,3\n4\n", {"i i", "i"}, "1 2\n4\n", ""},
    };
    for (const ReadCase& c : cases)
        expect_read_case(c);
}

// A rewound empty file is at its end: the step fails before any item.
TEST(ReadRecords, StepOnAConnectionAtItsEnd) {
    const auto rewind = [] { rewind_step(45, read_unit); };
    expect_read_case({"", {"i"}, "", end_of_file}, rewind);
    expect_read_case({"5\n", {"i"}, "5\n", ""}, rewind);
}

}  // namespace
}  // namespace fluxcal::testing
