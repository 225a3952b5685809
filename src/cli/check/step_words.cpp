// SPDX-License-Identifier: BSD-3-Clause
#include "cli/check/step_words.h"

#include <array>
#include <string_view>

namespace fluxcal {

namespace {

// One row of the table. An empty after marks a step taken once, whose before is the whole text;
// the lookups below tell the two sorts of step apart by that alone.
struct StepWords {
    int statement;
    std::string_view before;  // the words before the index, or all of them
    std::string_view after;   // the words after the index of a repeated step
    std::string_view any{};   // a repeated step's words for any of its indexes
};

// Every step of a run, in the order of the run.
constexpr std::array<StepWords, 25> steps = {{
    {27, "opening the control file fluxcal.in", ""},
    {29, "reading the response curve file name from fluxcal.in", ""},
    {30, "reading the spectrum file name from fluxcal.in", ""},
    {31, "reading sigma from fluxcal.in", ""},
    {32, "reading the output file name from fluxcal.in", ""},
    {33, "reading the divisor from fluxcal.in", ""},
    {36, "closing fluxcal.in", ""},
    {38, "opening the response curve file", ""},
    {39, "reading the first record of the response curve", ""},
    {40, "writing the terminal line on standard output", ""},
    {41, "rewinding the response curve file", ""},
    {43, "reading grid point ", " of the response curve",
     "reading a grid point of the response curve"},
    {46, "closing the response curve file", ""},
    {56, "opening the spectrum file", ""},
    {61, "reading the spectrum header", ""},
    {67, "reading point ", " of the spectrum", "reading a point of the spectrum"},
    {77, "closing the spectrum file", ""},
    {79, "opening the output file", ""},
    {81, "writing the header line of the output file", ""},
    {91, "writing the data line of point ", " to the output file",
     "writing a data line to the output file"},
    {94, "closing the output file", ""},
    {95, "opening minimum.out", ""},
    {96, "writing the line of minimum.out", ""},
    {97, "closing minimum.out", ""},
    {101, "ending the run, writing out the output still buffered", ""},
}};

// Strict, so a number listed twice fails as well as one out of order.
constexpr bool increasing(const std::array<StepWords, 25>& table) {
    for (std::size_t k = 1; k < table.size(); ++k) {
        if (table[k].statement <= table[k - 1].statement) return false;
    }
    return true;
}
// Also catches a table with too few rows: the array would fill the rest with rows of statement 0,
// which is below the number before it.
static_assert(increasing(steps), "statement numbers rise in the order of the run");

// after and any must both be filled or both be empty. With after filled and any empty,
// step_in_any_words would return an empty text.
constexpr bool repeated_steps_have_any_words(const std::array<StepWords, 25>& table) {
    for (const StepWords& step : table) {
        if (step.after.empty() != step.any.empty()) return false;
    }
    return true;
}
static_assert(repeated_steps_have_any_words(steps), "a repeated step has words for any index");

}  // namespace

// The index is used only for a repeated step: statement 43 with index 12 gives "reading grid point
// 12 of the response curve", while statement 61 gives the same words for any index.
std::string step_in_words(int statement, std::int32_t index) {
    for (const StepWords& step : steps) {
        if (step.statement != statement) continue;
        if (step.after.empty()) return std::string(step.before);
        return std::string(step.before) + std::to_string(index) + std::string(step.after);
    }
    // A number without a row still gets a usable text, such as "statement 50", instead of failing.
    return "statement " + std::to_string(statement);
}

std::string step_in_any_words(int statement) {
    for (const StepWords& step : steps) {
        if (step.statement != statement) continue;
        // before alone would break off in the middle of the phrase for a repeated step, so any
        // stands in for it.
        return std::string(step.after.empty() ? step.before : step.any);
    }
    return "statement " + std::to_string(statement);
}

}  // namespace fluxcal
