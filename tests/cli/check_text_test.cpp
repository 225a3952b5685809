// SPDX-License-Identifier: BSD-3-Clause
// The text checks behind the warnings of fluxcal --check, on the words as they stand in a record.
#include <gtest/gtest.h>

#include <set>

#include "cli/check/record_text.h"

namespace fluxcal::cli {
namespace {

struct CommaCase {
    const char* text;
    std::vector<bool> numeric;
    bool failed;
    const char* found;  // null: no decimal comma
};

TEST(DecimalComma, OnlyWhereTheCommaDidNotSeparateTheStepsValues) {
    const CommaCase cases[] = {
        {"1,5\n", {true}, false, "1,5"},
        {"1,5 ! sigma\n", {true}, false, "1,5"},
        {"1,000.5\n", {true}, false, "1,000"},
        {"-2,25\n", {true}, false, "-2,25"},
        {"1.5,3\n", {true}, false, nullptr},           // a point already: two values meant
        {"400,1234\n", {true, true}, false, nullptr},  // comma-separated values, none left over
        {"400,1234 ! remark\n", {true, true}, false, nullptr},
        {"400,5 1234,5\n", {true, true}, false, "400,5"},
        {"400.5 1234,5\n", {true, true}, false, "1234,5"},
        {"1, 5\n", {true}, false, nullptr},    // a blank after the comma: a separator
        {"data,5\n", {false}, true, nullptr},  // a text item
        {"5 A 1,15 B\n", {true, false, true, false}, true, "1,15"},
        {"'1,5' 2\n", {true}, false, nullptr},
    };
    for (const CommaCase& c : cases) {
        const auto found = decimal_comma(c.text, c.numeric, c.failed);
        if (c.found == nullptr) {
            EXPECT_FALSE(found.has_value()) << c.text;
        } else {
            EXPECT_EQ(found.value_or("(none)"), c.found) << c.text;
        }
    }
}

TEST(CutName, SlashCommaBlankAndLength) {
    const std::set<std::string> files = {"my curve.dat", "a b c.dat"};
    const auto exists = [&files](const std::string& path) { return files.count(path) > 0; };
    struct Case {
        const char* text;
        std::optional<CutName::Reason> reason;
        const char* meant;
    };
    const Case cases[] = {
        {"data/star.dat\n", CutName::Reason::slash, "data/star.dat"},
        {"'data/star.dat'\n", std::nullopt, ""},
        {"/abs/star.dat\n", CutName::Reason::leading_slash, "/abs/star.dat"},
        {"star,v2.dat\n", CutName::Reason::comma, "star,v2.dat"},
        {"star.dat, the spectrum\n", std::nullopt, ""},
        {"star.dat,!\n", std::nullopt, ""},
        {"my curve.dat ! remark\n", CutName::Reason::blank, "my curve.dat"},
        {"a b c.dat\n", CutName::Reason::blank, "a b c.dat"},
        {"star.dat   ! the spectrum\n", std::nullopt, ""},
        {"\n\n  data/x\n", CutName::Reason::slash, "data/x"},
        {"'0123456789012345678901234567890123456789012345'\n", CutName::Reason::length,
         "0123456789012345678901234567890123456789012345"},
    };
    for (const Case& c : cases) {
        const auto cut = cut_name(c.text, 45, exists);
        ASSERT_EQ(cut.has_value(), c.reason.has_value()) << c.text;
        if (!cut) continue;
        EXPECT_EQ(cut->reason, *c.reason) << c.text;
        EXPECT_EQ(cut->meant, c.meant) << c.text;
    }
}

TEST(WrittenDigits, SignificantDigitsAsWritten) {
    const std::pair<const char*, int> cases[] = {
        {"2453748.5", 8}, {"1200.0", 2}, {"1.15", 3}, {"-0.001250", 3}, {"1.2345e+03", 5},
        {"1.5d3", 2},     {"0", 0},      {"12ab", 0}, {".5", 1},        {"1.5e", 0},
    };
    for (const auto& [word, digits] : cases)
        EXPECT_EQ(written_digits(word), digits) << word;
}

TEST(Records, FilledRecordsAndValues) {
    EXPECT_EQ(filled_records("400 1\n"), 1);
    EXPECT_EQ(filled_records("\n  \n400\n1\n"), 2);
    EXPECT_EQ(filled_records("400 1"), 1);
    EXPECT_FALSE(has_values(" \t\r\n\n"));
    EXPECT_TRUE(has_values("\n735 1"));
    EXPECT_EQ(first_filled_record("\n \nab c\nd\n"), "\n \nab c\n");
}

}  // namespace
}  // namespace fluxcal::cli
