// SPDX-License-Identifier: BSD-3-Clause
// Runs read steps on a file in a child process and writes each step's items as one line:
// "=" for an item the step left as it was, integers in decimal, reals as printf's %.9g (or
// "nan:" and the bits), text items between brackets.
#pragma once

#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "files/run_start.h"
#include "files/step_locus.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/steps.h"
#include "textin/read_step.h"

namespace fluxcal::testing {

inline constexpr int read_statement = 61;
inline constexpr UnitNumber read_unit = 26;
inline const std::string read_locus = "At line 61 of file fluxcal (Unit 26 \"in.dat\")\n";

// Values no read step of the tests produces, so that an unchanged item shows.
inline constexpr std::int32_t untouched_integer = -777;
inline constexpr std::uint32_t untouched_real = 0x7FA11111;
inline constexpr char untouched_char = '~';

inline std::string shown_real(std::uint32_t bits) {
    char text[32];
    if ((bits & 0x7FFFFFFFu) > 0x7F800000u) {
        std::snprintf(text, sizeof text, "nan:%08X", bits);
    } else {
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(std::bit_cast<float>(bits)));
    }
    return text;
}

// One item of a step: "i", "r", or "t" and the declared length.
inline std::string read_one_item(const std::string& code) {
    if (code == "i") {
        std::int32_t item = untouched_integer;
        read_item(item);
        return item == untouched_integer ? "=" : std::to_string(item);
    }
    if (code == "r") {
        std::uint32_t bits = untouched_real;
        read_step_item(ItemKind::real, &bits, 4);
        return bits == untouched_real ? "=" : shown_real(bits);
    }
    const std::size_t length = std::stoul(code.substr(1));
    std::string item(length, untouched_char);
    read_step_item(ItemKind::text, item.data(), length);
    return item == std::string(length, untouched_char) ? "=" : "[" + item + "]";
}

inline void read_one_step(const std::string& items) {
    set_step_locus("fluxcal", read_statement);
    begin_read_step(read_unit);
    std::istringstream codes(items);
    std::string line;
    for (std::string code; codes >> code;)
        line += (line.empty() ? "" : " ") + read_one_item(code);
    end_read_step();
    end_step();
    line += "\n";
    if (write(1, line.data(), line.size()) < 0) _exit(115);
}

// The file in.dat holds the content; the unit is opened on it, prepared, and read step by step.
inline ChildOutcome run_read_steps(const std::string& content,
                                   const std::vector<std::string>& steps,
                                   const std::function<void()>& prepare_unit = {}) {
    ScratchDir dir;
    write_file(dir.file("in.dat"), content);
    return run_child(
        [&] {
            start_run();
            open_step(56, read_unit, "in.dat");
            if (prepare_unit) prepare_unit();
            for (const std::string& step : steps)
                read_one_step(step);
            stop_step();
        },
        {.directory = dir.path()});
}

// The steps' lines, then either a normal end or the report of a failing read step.
struct ReadCase {
    std::string content;
    std::vector<std::string> steps;
    std::string out;
    std::string message;  // empty when every step succeeds
};

inline void expect_read_case(const ReadCase& c, const std::function<void()>& prepare_unit = {}) {
    const ChildOutcome outcome = run_read_steps(c.content, c.steps, prepare_unit);
    const std::string shown = "content \"" + c.content.substr(0, 60) + "\"";
    EXPECT_EQ(outcome.out, c.out) << shown;
    if (c.message.empty()) {
        EXPECT_EQ(outcome.exit_status, 0) << shown;
        EXPECT_EQ(outcome.err, "") << shown;
    } else {
        EXPECT_EQ(outcome.exit_status, 2) << shown;
        EXPECT_EQ(outcome.err, report(read_locus, c.message)) << shown;
    }
}

}  // namespace fluxcal::testing
