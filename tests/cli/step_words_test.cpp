// SPDX-License-Identifier: BSD-3-Clause
// Every step of the run has its words: the statement numbers are taken from the run's own
// sequence of steps, so that a step added or renumbered there cannot go without them.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "cli/check/step_words.h"
#include "support/scratch_dir.h"

namespace fluxcal {
namespace {

TEST(StepWords, EveryStatementOfTheRunHasItsWords) {
    const std::string run =
        testing::read_file(std::string(FLUXCAL_SOURCE_DIR) + "/src/run/correction_run.cpp");
    const std::regex step_call(R"(_step\((\d+))");
    std::set<int> statements;
    for (auto it = std::sregex_iterator(run.begin(), run.end(), step_call);
         it != std::sregex_iterator(); ++it) {
        statements.insert(std::stoi((*it)[1]));
    }
    ASSERT_GE(statements.size(), 25u);
    for (const int statement : statements) {
        EXPECT_NE(step_in_words(statement, 7), "statement " + std::to_string(statement))
            << statement;
    }
}

TEST(StepWords, RepeatedStepsNameTheirPoint) {
    EXPECT_EQ(step_in_words(43, 51), "reading grid point 51 of the response curve");
    EXPECT_EQ(step_in_words(67, 1001), "reading point 1001 of the spectrum");
    EXPECT_EQ(step_in_words(29, 0), "reading the response curve file name from fluxcal.in");
}

}  // namespace
}  // namespace fluxcal
