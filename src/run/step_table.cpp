// SPDX-License-Identifier: BSD-3-Clause
#include "run/step_table.h"

namespace fluxcal {

std::string step_in_words(int statement, std::int64_t index) {
    const RunStep* step = find_run_step(statement);
    if (step == nullptr) return "statement " + std::to_string(statement);
    // In "reading point # of the spectrum" mark is 14: those 14 characters, the index and the text
    // after '#' are joined.
    const std::size_t mark = step->words.find('#');
    // A step taken once has no '#', so index goes unused.
    if (mark == std::string_view::npos) return std::string(step->words);
    return std::string(step->words.substr(0, mark)) + std::to_string(index) +
           std::string(step->words.substr(mark + 1));
}

std::string step_in_any_words(int statement) {
    const RunStep* step = find_run_step(statement);
    if (step == nullptr) return "statement " + std::to_string(statement);
    // any_words is empty for a step taken once.
    return std::string(step->repeat == StepRepeat::once ? step->words : step->any_words);
}

}  // namespace fluxcal
