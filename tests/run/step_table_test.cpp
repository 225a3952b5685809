// SPDX-License-Identifier: BSD-3-Clause
// The step table: the words of repeated steps, and the manual's list of statements held to the
// table's rows (the run itself is held to them by the compiler).
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "run/step_table.h"
#include "support/scratch_dir.h"

namespace fluxcal {
namespace {

TEST(StepTable, WordsNameTheRepeatedStepsPoint) {
    EXPECT_EQ(step_in_words(43, 51), "reading grid point 51 of the response curve");
    EXPECT_EQ(step_in_words(67, 1001), "reading point 1001 of the spectrum");
    EXPECT_EQ(step_in_words(91, 7), "writing the data line of point 7 to the output file");
    EXPECT_EQ(step_in_words(29, 0), "reading the response curve file name from fluxcal.in");
    EXPECT_EQ(step_in_words(28, 0), "statement 28");
    EXPECT_EQ(step_in_any_words(67), "reading a point of the spectrum");
    EXPECT_EQ(step_in_any_words(61), "reading the spectrum header");
}

// Statement numbers the manual's DIAGNOSTICS section names: the tags of its list (".B 27",
// ".BR 30 \", \" 32") and those of the sentence on steps that do not fail in practice.
std::set<int> manual_statements() {
    const std::string page = testing::read_file(std::string(FLUXCAL_SOURCE_DIR) + "/doc/fluxcal.1");
    const std::size_t begin = page.find(".SH DIAGNOSTICS");
    const std::size_t end = page.find(".SH", begin + 1);
    std::istringstream lines(page.substr(begin, end - begin));
    std::set<int> statements;
    bool after_tag = false;
    for (std::string line; std::getline(lines, line);) {
        const bool tag_line = after_tag && (line.starts_with(".B ") || line.starts_with(".BR "));
        const bool never_fail = line.starts_with("Steps ") && line.find("do not fail") != line.npos;
        after_tag = line == ".TP";
        if (!tag_line && !never_fail) continue;
        std::string number;
        for (const char c : line + " ") {
            if (c >= '0' && c <= '9') {
                number += c;
            } else if (!number.empty()) {
                statements.insert(std::stoi(number));
                number.clear();
            }
        }
    }
    return statements;
}

TEST(StepTable, TheManualNamesEveryStatementOfTheTableAndNoOther) {
    std::set<int> table;
    for (const RunStep& step : run_steps)
        table.insert(step.statement);
    EXPECT_EQ(manual_statements(), table);
}

}  // namespace
}  // namespace fluxcal
