// SPDX-License-Identifier: BSD-3-Clause
// The text checks behind the warnings of fluxcal --check, on the values as the reader took them
// from a record: each text is read by a real read step, and the checks see what it told.
#include <gtest/gtest.h>

#include <set>

#include "check/record_text.h"
#include "check/sections.h"
#include "files/frame_steps.h"
#include "run/steps.h"
#include "support/scratch_dir.h"

namespace fluxcal::check {
namespace {

// One read step of items of the kinds on the text, as the check takes its steps.
std::vector<ValueText> read_values(const std::string& text, const std::vector<ItemKind>& kinds,
                                   StepLog& log) {
    testing::ScratchDir dir;
    testing::write_file(dir.file("input"), text);
    take_steps(log, [&](StepLog& log) {
        open_step(27, 24, dir.file("input"), MissingFile::fail);
        StepEntry& entry = log.begin_step(29, 0, 0);
        set_step_locus(source_name, 29);
        begin_read_step(24);
        char room[45];
        for (const ItemKind kind : kinds)
            read_step_item(kind, room, kind == ItemKind::text ? sizeof room : 4);
        end_read_step();
        end_step();
        entry.end = 1;
    });
    return step_values(log, log.steps.at(0));
}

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
        std::vector<ItemKind> kinds;
        for (const bool numeric : c.numeric)
            kinds.push_back(numeric ? ItemKind::real : ItemKind::text);
        StepLog log;
        const auto found = decimal_comma(read_values(c.text, kinds, log), c.numeric, c.failed);
        if (c.found == nullptr) {
            EXPECT_FALSE(found.has_value()) << c.text;
        } else {
            ASSERT_TRUE(found.has_value()) << c.text;
            EXPECT_EQ(found->written, c.found) << c.text;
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
    const std::string a45(45, 'a');
    const std::string a46(46, 'a');
    const std::string a44(44, 'a');
    const std::string a43(43, 'a');
    const std::string unquoted_45 = a45 + "\n";
    const std::string unquoted_46 = a46 + "\n";
    const std::string quoted_45 = "'" + a45 + "'\n";
    const std::string doubled_45 = "'" + a43 + "''b'\n";  // 43 + one apostrophe + b
    const std::string doubled_46 = "'" + a44 + "''b'\n";
    const std::string doubled_meant = a44 + "''b";
    const std::string unclosed_46 = "'" + a46 + "\n'\n";  // closed on the next record
    const Case cases[] = {
        {"data/star.dat\n", CutName::Reason::slash, "data/star.dat"},
        {unquoted_45.c_str(), std::nullopt, ""},
        {unquoted_46.c_str(), CutName::Reason::length, a46.c_str()},
        {quoted_45.c_str(), std::nullopt, ""},
        {doubled_45.c_str(), std::nullopt, ""},
        {doubled_46.c_str(), CutName::Reason::length, doubled_meant.c_str()},
        {unclosed_46.c_str(), CutName::Reason::length, a46.c_str()},
        // A carriage return inside a record ends a word as a blank does.
        {"my curve.dat\r! remark\n", CutName::Reason::blank, "my curve.dat"},
        {"data/x\rmore\n", CutName::Reason::slash, "data/x"},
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
        StepLog log;
        const std::vector<ValueText> values = read_values(c.text, {ItemKind::text}, log);
        ASSERT_EQ(values.size(), 1u) << c.text;
        const auto cut = cut_name(values[0], 45, exists);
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

// Where the reader said each value stands: records counted from the file's start, blank ones
// included, columns from 1; a quoted value with its delimiters.
TEST(StepValues, RecordsAndColumnsAsTheReaderTookThem) {
    StepLog log;
    const std::vector<ValueText> values = read_values(
        "\n  \n  12, 'a b'\n\t7.5\n", {ItemKind::integer, ItemKind::text, ItemKind::real}, log);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].written, "12");
    EXPECT_EQ(values[0].place.record, 3);
    EXPECT_EQ(values[0].place.first_column, 3);
    EXPECT_EQ(values[0].place.last_column, 4);
    EXPECT_EQ(values[1].written, "'a b'");
    EXPECT_TRUE(values[1].quoted);
    EXPECT_EQ(values[1].place.first_column, 7);
    EXPECT_EQ(values[1].place.last_column, 11);
    EXPECT_EQ(values[2].written, "7.5");
    EXPECT_EQ(values[2].place.record, 4);
    EXPECT_EQ(values[2].place.first_column, 2);
}

}  // namespace
}  // namespace fluxcal::check
