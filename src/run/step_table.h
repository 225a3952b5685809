// SPDX-License-Identifier: BSD-3-Clause
// Every step of a run, in the order of a run that succeeds: its statement number, its unit, what
// kind of step it is, the items it takes or writes under their names, and the words a person
// reads for it ("reading the spectrum header"). The run performs its steps by statement number
// from this table and the compiler holds each call to its row; the check, the batch and the
// manual take their numbers and words from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/connection.h"

namespace fluxcal {

// The units of a run; standard output is reached by the default-unit marker.
inline constexpr UnitNumber control_unit = 24;
inline constexpr UnitNumber curve_unit = 25;
inline constexpr UnitNumber spectrum_unit = 26;
inline constexpr UnitNumber calibrated_unit = 27;
inline constexpr UnitNumber extrema_unit = 1;

enum class StepKind { open, read, write_free, write_edited, rewind, close, stop };

enum class StepItemKind { integer, real, text };

// What the number in a repeated step's words counts; once for the steps taken once.
enum class StepRepeat { once, grid_point, spectrum_point, window_point };

struct StepItem {
    std::string_view name;
    StepItemKind kind = StepItemKind::real;
    std::size_t length = 0;  // the declared length of a text item; 0 for numbers
};

inline constexpr std::size_t max_step_items = 11;

struct RunStep {
    int statement = 0;
    StepKind kind = StepKind::stop;
    UnitNumber unit = 0;  // standard output's 6 for the terminal line; 0 for the stop
    StepRepeat repeat = StepRepeat::once;
    // The words, with '#' where a repeated step's number stands.
    std::string_view words;
    // A repeated step's words for any of its numbers; empty for a step taken once.
    std::string_view any_words;
    std::array<StepItem, max_step_items> items{};
    std::size_t item_count = 0;
};

namespace step_detail {

inline constexpr StepItem integer(std::string_view name) {
    return {name, StepItemKind::integer, 0};
}
inline constexpr StepItem real(std::string_view name) {
    return {name, StepItemKind::real, 0};
}
inline constexpr StepItem text(std::string_view name, std::size_t length) {
    return {name, StepItemKind::text, length};
}

template <typename... Items>
constexpr RunStep step(int statement, StepKind kind, UnitNumber unit, StepRepeat repeat,
                       std::string_view words, Items... items) {
    static_assert(sizeof...(Items) <= max_step_items);
    return {statement, kind, unit, repeat, words, {}, {items...}, sizeof...(Items)};
}

template <typename... Items>
constexpr RunStep repeated_step(int statement, StepKind kind, UnitNumber unit, StepRepeat repeat,
                                std::string_view words, std::string_view any_words,
                                Items... items) {
    RunStep made = step(statement, kind, unit, repeat, words, items...);
    made.any_words = any_words;
    return made;
}

using enum StepKind;
using enum StepRepeat;

inline constexpr std::array run_steps = {
    step(27, open, control_unit, once, "opening the control file fluxcal.in"),
    step(29, read, control_unit, once, "reading the response curve file name from fluxcal.in",
         text("response_file_name", 45)),
    step(30, read, control_unit, once, "reading the spectrum file name from fluxcal.in",
         text("spectrum_file_name", 45)),
    step(31, read, control_unit, once, "reading sigma from fluxcal.in", real("sigma")),
    step(32, read, control_unit, once, "reading the output file name from fluxcal.in",
         text("output_file_name", 45)),
    step(33, read, control_unit, once, "reading the divisor from fluxcal.in", real("divisor")),
    step(36, close, control_unit, once, "closing fluxcal.in"),
    step(38, open, curve_unit, once, "opening the response curve file"),
    step(39, read, curve_unit, once, "reading the first record of the response curve",
         real("first_response"), real("first_response"), real("curve_scale"), real("curve_factor")),
    step(40, write_free, standard_output_unit, once, "writing the terminal line on standard output",
         real("first_response"), real("curve_scale")),
    step(41, rewind, curve_unit, once, "rewinding the response curve file"),
    repeated_step(43, read, curve_unit, grid_point, "reading grid point # of the response curve",
                  "reading a grid point of the response curve", real("curve_wavelength"),
                  real("curve_response")),
    step(46, close, curve_unit, once, "closing the response curve file"),
    step(56, open, spectrum_unit, once, "opening the spectrum file"),
    step(61, read, spectrum_unit, once, "reading the spectrum header", integer("point_count"),
         text("header_text_1", 9), text("header_text_2", 9), text("label_1", 3), real("value_1"),
         text("label_2", 3), real("value_2"), text("label_3", 3), real("value_3"),
         text("header_text_3", 20)),
    repeated_step(67, read, spectrum_unit, spectrum_point, "reading point # of the spectrum",
                  "reading a point of the spectrum", real("wavelength"), real("signal")),
    step(77, close, spectrum_unit, once, "closing the spectrum file"),
    step(79, open, calibrated_unit, once, "opening the output file"),
    step(81, write_edited, calibrated_unit, once, "writing the header line of the output file",
         integer("data_line_count"), text("header_text_1", 9), text("header_text_2", 9),
         text("label_1", 3), real("value_1"), text("label_2", 3), real("value_2"),
         text("label_3", 3), real("value_3"), text("header_text_3", 20), real("sigma")),
    repeated_step(91, write_free, calibrated_unit, window_point,
                  "writing the data line of point # to the output file",
                  "writing a data line to the output file", real("wavelength"),
                  real("calibrated_value")),
    step(94, close, calibrated_unit, once, "closing the output file"),
    step(95, open, extrema_unit, once, "opening minimum.out"),
    step(96, write_free, extrema_unit, once, "writing the line of minimum.out",
         integer("extrema_low"), integer("extrema_high")),
    step(97, close, extrema_unit, once, "closing minimum.out"),
    step(101, stop, 0, once, "ending the run, writing out the output still buffered"),
};

constexpr bool statements_rise() {
    for (std::size_t k = 1; k < run_steps.size(); ++k) {
        if (run_steps[k].statement <= run_steps[k - 1].statement) return false;
    }
    return true;
}
static_assert(statements_rise(), "statement numbers rise in the order of the run");

// A repeated step's words hold one '#' for its number, a step taken once none.
constexpr bool words_fit_repeats() {
    for (const RunStep& s : run_steps) {
        const std::size_t mark = s.words.find('#');
        const bool one_mark =
            mark != std::string_view::npos && s.words.find('#', mark + 1) == std::string_view::npos;
        if (one_mark != (s.repeat != once)) return false;
        if (s.any_words.empty() != (s.repeat == once)) return false;
    }
    return true;
}
static_assert(words_fit_repeats(),
              "a repeated step's words hold its number, once, and it has words for any number");

// Only read and write steps take items, and a read or write step takes at least one.
constexpr bool items_fit_kinds() {
    for (const RunStep& s : run_steps) {
        const bool moves_data = s.kind == read || s.kind == write_free || s.kind == write_edited;
        if (moves_data != (s.item_count > 0)) return false;
        for (std::size_t i = 0; i < s.item_count; ++i) {
            if ((s.items[i].kind == StepItemKind::text) != (s.items[i].length > 0)) return false;
        }
    }
    return true;
}
static_assert(items_fit_kinds(), "items belong to read and write steps, text items have lengths");

}  // namespace step_detail

using step_detail::run_steps;

// The place of a statement's row in the table; run_steps.size() for a number no step has.
// Indices, not pointers, so that a sanitizing build can still evaluate it at compile time.
constexpr std::size_t run_step_index(int statement) {
    std::size_t k = 0;
    while (k < run_steps.size() && run_steps[k].statement != statement)
        ++k;
    return k;
}

// The row of a statement, or null.
inline const RunStep* find_run_step(int statement) {
    const std::size_t k = run_step_index(statement);
    return k < run_steps.size() ? &run_steps[k] : nullptr;
}

// The row of a statement at compile time: in a constant expression (a static_assert, a constexpr
// local) a statement without a row does not compile. Not consteval: clang 14 refuses a consteval
// call on a template's parameter.
constexpr RunStep run_step(int statement) {
    const std::size_t k = run_step_index(statement);
    if (k == run_steps.size()) throw "no step of the run has this statement number";
    return run_steps[k];
}

// "reading point 1001 of the spectrum": the step's words with the number of its grid point,
// spectrum point or window point; "statement N" for a number no step has.
std::string step_in_words(int statement, std::int64_t index);

// The step whatever its number: "reading a point of the spectrum".
std::string step_in_any_words(int statement);

}  // namespace fluxcal
