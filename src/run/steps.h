// SPDX-License-Identifier: BSD-3-Clause
// The steps of the run, each named by its statement number. A step takes its unit and kind from
// its row of the step table, and the compiler holds its items to the row's items: their number,
// their kinds and the lengths of the text items. Every step either succeeds or ends the run.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "files/connection.h"
#include "files/frame_steps.h"
#include "files/step_connection.h"
#include "files/step_locus.h"
#include "run/step_table.h"
#include "textin/read_step.h"
#include "textout/edited_output.h"
#include "textout/free_format.h"
#include "textout/output_item.h"

namespace fluxcal {

namespace step_detail {

template <typename Item>
struct ItemOf;
template <>
struct ItemOf<std::int32_t> {
    static constexpr StepItemKind kind = StepItemKind::integer;
    static constexpr std::size_t length = 0;
};
template <>
struct ItemOf<float> {
    static constexpr StepItemKind kind = StepItemKind::real;
    static constexpr std::size_t length = 0;
};
template <std::size_t Length>
struct ItemOf<FixedText<Length>> {
    static constexpr StepItemKind kind = StepItemKind::text;
    static constexpr std::size_t length = Length;
};

template <typename... Items>
constexpr bool items_match(const RunStep& step) {
    if (step.item_count != sizeof...(Items)) return false;
    constexpr StepItemKind kinds[] = {ItemOf<std::remove_cvref_t<Items>>::kind...};
    constexpr std::size_t lengths[] = {ItemOf<std::remove_cvref_t<Items>>::length...};
    for (std::size_t i = 0; i < sizeof...(Items); ++i) {
        if (step.items[i].kind != kinds[i] || step.items[i].length != lengths[i]) return false;
    }
    return true;
}

constexpr StepUnit unit_of(const RunStep& step) {
    return step.unit == standard_output_unit ? default_unit : StepUnit(step.unit);
}

inline OutputItem output_item(std::int32_t value) {
    return value;
}
inline OutputItem output_item(float value) {
    return value;
}
template <std::size_t Length>
OutputItem output_item(const FixedText<Length>& text) {
    return text.view();
}

}  // namespace step_detail

template <int Statement>
void open_step(std::string_view name, MissingFile missing = MissingFile::create,
               FileRole role = FileRole::input) {
    static_assert(run_step(Statement).kind == StepKind::open);
    open_step(Statement, run_step(Statement).unit, name, missing, role);
}

template <int Statement>
void close_step() {
    static_assert(run_step(Statement).kind == StepKind::close);
    close_step(Statement, run_step(Statement).unit);
}

template <int Statement>
void rewind_step() {
    static_assert(run_step(Statement).kind == StepKind::rewind);
    rewind_step(Statement, run_step(Statement).unit);
}

template <int Statement>
[[noreturn]] void stop_step() {
    static_assert(run_step(Statement).kind == StepKind::stop);
    stop_step(Statement);
}

// A read step by a number known only when the program runs (the check's readings); the run's
// own steps below take their unit from the table. A step of reals only (every point and grid
// record) takes them without asking each item's kind.
template <typename... Items>
void read_step(int statement, StepUnit unit, Items&... items) {
    set_step_locus(source_name, statement);
    if constexpr ((std::is_same_v<Items, float> && ...)) {
        float* const reals[] = {&items...};
        read_real_step(unit, reals, sizeof...(Items));
    } else {
        begin_read_step(unit);
        (read_item(items), ...);
        end_read_step();
    }
    end_step();
}

// One read step of the run taking its items in list order from the next record on.
template <int Statement, typename... Items>
void read_step(Items&... items) {
    constexpr RunStep step = run_step(Statement);
    static_assert(step.kind == StepKind::read);
    static_assert(step_detail::items_match<Items...>(step), "the items of the step's row");
    read_step(Statement, step_detail::unit_of(step), items...);
}

// One line of free-format output; a line of reals only is written without asking each item's
// kind.
template <int Statement, typename... Items>
void free_write_step(const Items&... items) {
    constexpr RunStep step = run_step(Statement);
    static_assert(step.kind == StepKind::write_free);
    static_assert(step_detail::items_match<Items...>(step), "the items of the step's row");
    constexpr StepUnit unit = step_detail::unit_of(step);
    set_step_locus(source_name, Statement);
    if constexpr ((std::is_same_v<Items, float> && ...)) {
        write_free_reals(unit, {items...});
    } else {
        write_free_line(unit, {step_detail::output_item(items)...});
    }
    end_step();
}

// One line under the layout.
template <int Statement, typename... Items>
void edited_write_step(std::string_view layout, const Items&... items) {
    constexpr RunStep step = run_step(Statement);
    static_assert(step.kind == StepKind::write_edited);
    static_assert(step_detail::items_match<Items...>(step), "the items of the step's row");
    set_step_locus(source_name, Statement);
    write_edited_line(step_detail::unit_of(step), layout, {step_detail::output_item(items)...});
    end_step();
}

}  // namespace fluxcal
