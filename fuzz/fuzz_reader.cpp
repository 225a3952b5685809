// SPDX-License-Identifier: BSD-3-Clause
// The reader over arbitrary bytes as a connected file: the read steps of one of the run's three
// input files, with the items of the run's own steps, until the steps are done or one fails.
// Each input is read twice, the steps of reals once item by item and once as the run takes
// them: both must store the same values, leave the unit at the same places and end alike.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "files/run_start.h"
#include "files/step_locus.h"
#include "files/unit_operations.h"
#include "files/unit_table.h"
#include "in_process_run.h"
#include "textin/read_step.h"

namespace {

using namespace fluxcal;
using fluxcal::fuzzing::fail;

constexpr UnitNumber unit = 26;
constexpr int statement = 61;

// Whether steps of reals go through read_real_step; what every step stored and where it left
// the unit, for the two readings to be compared.
bool reals_at_once = false;
std::string trace;

template <typename Item>
void record(const Item& item) {
    if constexpr (std::is_same_v<Item, float> || std::is_same_v<Item, std::int32_t>) {
        char bytes[sizeof item];
        std::memcpy(bytes, &item, sizeof item);
        trace.append(bytes, sizeof item);
    } else {
        trace.append(item.chars, sizeof item.chars);
    }
}

template <typename... Items>
void step(Items&... items) {
    set_step_locus("fluxcal", statement);
    if constexpr ((std::is_same_v<Items, float> && ...)) {
        if (reals_at_once) {
            float* const reals[] = {&items...};
            read_real_step(unit, reals, sizeof...(Items));
        } else {
            begin_read_step(unit);
            (read_item(items), ...);
            end_read_step();
        }
    } else {
        begin_read_step(unit);
        (read_item(items), ...);
        end_read_step();
    }
    end_step();
    (record(items), ...);
    trace += "@" + std::to_string(find_unit(unit)->channel.logical_position) + ";";
}

void control_file_steps() {
    FixedText<45> response, spectrum, output;
    float sigma = 0.0f, divisor = 0.0f;
    step(response);
    step(spectrum);
    step(sigma);
    step(output);
    step(divisor);
}

// The first record twice: once for its four values, then after a rewind as grid point 1.
void response_curve_steps() {
    float first = 0.0f, scale = 0.0f, factor = 0.0f;
    step(first, first, scale, factor);
    set_step_locus("fluxcal", statement);
    rewind_unit(unit);
    end_step();
    for (int i = 1; i <= 67; ++i) {
        float wavelength = 0.0f, response = 0.0f;
        step(wavelength, response);
    }
}

void spectrum_steps() {
    std::int32_t count = 0;
    FixedText<9> text_1, text_2;
    FixedText<3> label_1, label_2, label_3;
    FixedText<20> text_3;
    float value_1 = 0.0f, value_2 = 0.0f, value_3 = 0.0f;
    step(count, text_1, text_2, label_1, value_1, label_2, value_2, label_3, value_3, text_3);
    for (std::int32_t j = 1; j <= count && j <= 2068; ++j) {
        float wavelength = 0.0f, signal = 0.0f;
        step(wavelength, signal);
    }
}

// Every message a read step can end with, the item number aside.
bool is_reader_message(const std::string& message) {
    static const char* const fixed[] = {"End of file",
                                        "Reading more data than the record size (RECL)"};
    for (const char* text : fixed)
        if (message == text) return true;
    static const char* const numbered[] = {
        "Bad integer for item ",          "Integer overflow while reading item ",
        "Bad real number in item ",       "Bad infinity in item ",
        "Bad not-a-number in item ",      "Zero repeat count in item ",
        "Repeat count overflow in item ", "Read type ",
    };
    for (const char* head : numbered)
        if (message.rfind(head, 0) == 0) return true;
    return false;
}

// One reading of the file by the plan's steps.
fuzzing::RunOutcome read_file(int plan, const std::string& path, bool at_once) {
    reals_at_once = at_once;
    trace.clear();
    return fuzzing::run_in_process([&] {
        set_step_locus("fluxcal", 56);
        open_unit(unit, path);
        end_step();
        if (plan == 0) control_file_steps();
        if (plan == 1) response_curve_steps();
        if (plan == 2) spectrum_steps();
        stop();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int plan = data[0] % 3;
    const std::string path = fuzzing::scratch_directory() + "/in.dat";
    fuzzing::write_scratch_file(path,
                                std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

    const fuzzing::RunOutcome by_items = read_file(plan, path, false);
    const std::string items_trace = trace;
    const fuzzing::RunOutcome outcome = read_file(plan, path, true);
    if (outcome.status != by_items.status || outcome.err != by_items.err ||
        outcome.out != by_items.out || trace != items_trace) {
        fail("steps of reals read otherwise than item by item: " + outcome.err + " / " +
             by_items.err);
    }

    if (outcome.status == 0) {
        if (!outcome.err.empty()) fail("a run that succeeds wrote on standard error");
    } else if (outcome.status == 2) {
        const std::string locus = "At line 61 of file fluxcal (Unit 26 \"" + path + "\")\n";
        if (outcome.err.compare(0, locus.size(), locus) != 0) fail("locus line: " + outcome.err);
        const std::string message = fuzzing::report_message(outcome.err);
        if (!is_reader_message(message)) fail("unknown message: " + message);
    } else {
        fail("status " + std::to_string(outcome.status) + ": " + outcome.err);
    }
    if (!outcome.out.empty()) fail("a read step wrote on standard output");
    return 0;
}
