// SPDX-License-Identifier: BSD-3-Clause
// Separators, null values, the slash and repeat counts within one read step.
#include <gtest/gtest.h>

#include "read_harness.h"

namespace fluxcal::testing {
namespace {

const std::string end_of_file = "End of file";

TEST(ReadSeparators, CommasBlanksAndNullValues) {
    // One comma with any blanks and line ends around it is a single separator, so a comma two
    // records after the 1 still belongs to it. A second comma makes a null value, which leaves its
    // item untouched, shown as =. A carriage return inside a line acts as a blank. After the last
    // comma, the end of the file is an error and not a null value.
    const ReadCase cases[] = {
        {"1,,3\n", {"r r r"}, "1 = 3\n", ""},
        {"1, ,3\n", {"r r r"}, "1 = 3\n", ""},
        {"1 , , 2\n", {"r r r"}, "1 = 2\n", ""},
        {"1,2,\n3\n", {"r r r"}, "1 2 3\n", ""},
        {"1\n\n,\n2\n", {"r r"}, "1 2\n", ""},
        {"1,\n,2\n", {"r r r"}, "1 = 2\n", ""},
        {",5\n", {"i i"}, "= 5\n", ""},
        {", , 5\n", {"i i i"}, "= = 5\n", ""},
        {"\t1\t2\r3\n", {"i i i"}, "1 2 3\n", ""},
        {"1,000.5\n", {"r"}, "1\n", ""},
        {"1,000.5\n", {"r r"}, "1 0.5\n", ""},
        {"1,", {"r r"}, "", end_of_file},
        {"1 2", {"r r r"}, "", end_of_file},
    };
    for (const ReadCase& c : cases)
        expect_read_case(c);
}

TEST(ReadSeparators, SlashEndsTheInput) {
    // Items not yet served stay untouched and the rest of the slash's record is dropped, so the
    // next step starts with the 2 on the following line. A path needs quotes: unquoted,
    // data/spec.dat stops at data.
    const ReadCase cases[] = {
        {"1.5 / 9\n", {"r r r"}, "1.5 = =\n", ""},
        {"/\n", {"r r r"}, "= = =\n", ""},
        {"1,/\n", {"i i i"}, "1 = =\n", ""},
        {"1/2\n", {"i i"}, "1 =\n", ""},
        {"1\n/\n2\n", {"i i", "i"}, "1 =\n2\n", ""},
        {"data/spec.dat\n", {"t20 t20"}, "[data                ] =\n", ""},
        {"'data/spec.dat'\n", {"t20"}, "[data/spec.dat       ]\n", ""},
        {"2*5 /\n", {"i i i"}, "5 5 =\n", ""},
    };
    for (const ReadCase& c : cases)
        expect_read_case(c);
}

TEST(ReadRepeat, CountsAndNullRepeats) {
    // Repeats left over when the step ends are dropped, so 200000000, the largest count, costs no
    // more than two items need. A count with no value behind it gives nulls, which fit items of
    // any kind. Text is cut or padded for each item separately, and only the first star counts:
    // 2*3*4 repeats the text 3*4. After a count e5 reads as zero, though alone it is refused.
    const ReadCase cases[] = {
        {"3*7\n", {"i i"}, "7 7\n", ""},
        {"2*1.5 7\n", {"r r r"}, "1.5 1.5 7\n", ""},
        {"2*\n", {"r r"}, "= =\n", ""},
        {"2*,5\n", {"r r r"}, "= = 5\n", ""},
        {"2* 5\n", {"i i i"}, "= = 5\n", ""},
        {"2*/ 5\n", {"i i i"}, "= = =\n", ""},
        {"2*-5 2*+5\n", {"i i i i"}, "-5 -5 5 5\n", ""},
        {"2*-\n", {"r r"}, "-0 -0\n", ""},
        {"2*e5 2*.5\n", {"r r r"}, "0 0 0.5\n", ""},
        {"200000000*5\n", {"i i"}, "5 5\n", ""},
        {"0000002*5 /\n", {"i i i"}, "5 5 =\n", ""},
        {"2*\n", {"i t3"}, "= =\n", ""},
        {"3*abc\n", {"t3 t3 t3"}, "[abc] [abc] [abc]\n", ""},
        {"2*'ab'\n", {"t3 t1"}, "[ab ] [a]\n", ""},
        {"2*\"a b\"\n", {"t3 t3"}, "[a b] [a b]\n", ""},
        {"2*3*4\n", {"t3 t3"}, "[3*4] [3*4]\n", ""},
    };
    for (const ReadCase& c : cases)
        expect_read_case(c);
}

TEST(ReadRepeat, RefusedCounts) {
    // The count is judged before the value, so 0*x reports the zero. After a count, inf is refused
    // although it is accepted alone, and a lone sign is still no integer.
    const ReadCase cases[] = {
        {"0*5\n", {"i"}, "", "Zero repeat count in item 1 of list input"},
        {"00*5\n", {"r"}, "", "Zero repeat count in item 1 of list input"},
        {"1 0*x\n", {"t1 t1"}, "", "Zero repeat count in item 2 of list input"},
        {"200000001*5\n", {"i"}, "", "Repeat count overflow in item 1 of list input"},
        {"99999999999999999999*5\n", {"r"}, "", "Repeat count overflow in item 1 of list input"},
        {"1 2000000000*a\n", {"t1 t1"}, "", "Repeat count overflow in item 2 of list input"},
        {"2*5*3\n", {"i"}, "", "Bad integer for item 1 in list input"},
        {"2*-\n", {"i"}, "", "Bad integer for item 1 in list input"},
        {"2*inf\n", {"r"}, "", "Bad real number in item 1 of list input"},
        {"2*-inf\n", {"r"}, "", "Bad real number in item 1 of list input"},
        {"1.5*2\n", {"r"}, "", "Bad real number in item 1 of list input"},
    };
    for (const ReadCase& c : cases)
        expect_read_case(c);
}

// The repeated value must suit every item it reaches; a null one suits all.
TEST(ReadRepeat, RepeatedValueOfAnotherKind) {
    // The first item fixes the kind of the repeated value: 5 read as an integer is refused for a
    // real, although the same digits would make one. In the last case the count is used up after
    // two items, so 1.5 is scanned afresh.
    const ReadCase cases[] = {
        {"2*5\n", {"i t3"}, "", "Read type INTEGER where CHARACTER was expected for item 2"},
        {"2*5\n", {"i r"}, "", "Read type INTEGER where REAL was expected for item 2"},
        {"3*1.5\n", {"r r i"}, "", "Read type REAL where INTEGER was expected for item 3"},
        {"2*'x'\n", {"t1 i"}, "", "Read type CHARACTER where INTEGER was expected for item 2"},
        {"2*x\n", {"t1 r"}, "", "Read type CHARACTER where REAL was expected for item 2"},
        {"2*5 1.5\n", {"i i r"}, "5 5 1.5\n", ""},
    };
    for (const ReadCase& c : cases)
        expect_read_case(c);
}

}  // namespace
}  // namespace fluxcal::testing
