// SPDX-License-Identifier: BSD-3-Clause
// Texts the reports are made of, formed without allocation.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <limits>

#include "files/error_kind.h"
#include "files/fp_signal.h"
#include "files/number_text.h"

namespace fluxcal {
namespace {

// Valid kinds lie in two runs, -2 to 1 and 200 to 216, and the table holds each number in them.
// Changing a number or a word of a text fails here.
TEST(ErrorKindText, EveryKindHasItsText) {
    const std::pair<int, const char*> cases[] = {
        {-2, "End of record"},
        {-1, "End of file"},
        {0, "Successful return"},
        {1, "Operating system error"},
        {200, "Conflicting statement options"},
        {201, "Bad statement option"},
        {202, "Missing statement option"},
        {203, "File already opened in another unit"},
        {204, "Unattached unit"},
        {205, "FORMAT error"},
        {206, "Incorrect ACTION specified"},
        {207, "Read past ENDFILE record"},
        {208, "Bad value during read"},
        {209, "Numeric overflow on read"},
        {210, "Out of memory"},
        {211, "Array already allocated"},
        {212, "Deallocated a bad pointer"},
        {213, "Bad record number in direct-access file"},
        {214, "Corrupt record in unformatted sequential-access file"},
        {215, "Reading more data than the record size (RECL)"},
        {216, "Writing more data than the record size (RECL)"},
    };
    // EXPECT_STREQ compares characters, so the text may live at any address; the streamed kind
    // tells which row failed.
    for (const auto& [kind, text] : cases)
        EXPECT_STREQ(error_kind_text(kind), text) << kind;
}

TEST(ErrorKindText, OtherNumbersAreUnknown) {
    // -3 and 2 sit just outside the run from -2 to 1, 199 and 217 just outside 200 to 216, so a
    // bound that is off by one shows up.
    for (int kind : {-3, 2, 199, 217, 1000}) {
        EXPECT_STREQ(error_kind_text(kind), "Unknown error code") << kind;
    }
}

// The detail codes by their system names.
TEST(FpSignalLine, NamedCodes) {
    const std::pair<int, const char*> cases[] = {
        {FPE_INTDIV, "Integer division by zero"},
        {FPE_INTOVF, "Integer overflow"},
        {FPE_FLTDIV, "Division by zero"},
        {FPE_FLTOVF, "Overflow"},
        {FPE_FLTUND, "Underflow"},
        {FPE_FLTRES, "Inexact result"},
        {FPE_FLTINV, "Invalid operation"},
        {FPE_FLTSUB, "Subscript out of range"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(fp_signal_line(code).view(),
                  std::string("Floating point exception: ") + text + "\n");
    }
}

TEST(FpSignalLine, OtherCodesInUpperCaseHex) {
    // Negative codes print as their 32-bit pattern: -1 gives 0xFFFFFFFF, -6 gives 0xFFFFFFFA and
    // the minimum 0x80000000. 0xABC fails if the digits come out in lower case.
    for (int code : {0, 9, 255, 0xABC, -1, -6, std::numeric_limits<int>::min()}) {
        char expected[80];
        std::snprintf(expected, sizeof expected,
                      "Floating point exception: Unknown exception 0x%X\n",
                      static_cast<unsigned>(code));
        EXPECT_EQ(fp_signal_line(code).view(), expected) << code;
    }
}

TEST(IntegerText, MatchesPrintf) {
    // The minimum has no positive counterpart in 64 bits, so forming its digits by plain negation
    // would overflow. With its sign it takes 20 characters, the longest text here.
    for (std::int64_t value :
         {std::int64_t{0}, std::int64_t{7}, std::int64_t{-1}, std::int64_t{101},
          std::int64_t{-2147483648LL}, std::numeric_limits<std::int64_t>::max(),
          std::numeric_limits<std::int64_t>::min()}) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(value));
        EXPECT_EQ(integer_text(value).view(), expected);
    }
}

}  // namespace
}  // namespace fluxcal
