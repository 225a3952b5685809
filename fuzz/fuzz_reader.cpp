// The reader over arbitrary bytes as a connected file: the read steps of one of the run's three
// input files, with the items of the run's own steps, until the steps are done or one fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/run_start.h"
#include "files/step_locus.h"
#include "files/unit_operations.h"
#include "in_process_run.h"
#include "textin/read_step.h"

namespace {

using namespace fluxcal;
using fluxcal::fuzzing::fail;

constexpr UnitNumber unit = 26;
constexpr int statement = 61;

template <typename... Items>
void step(Items&... items) {
    set_step_locus("fluxcal", statement);
    begin_read_step(unit);
    (read_item(items), ...);
    end_read_step();
    end_step();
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int plan = data[0] % 3;
    const std::string path = fuzzing::scratch_directory() + "/in.dat";
    fuzzing::write_scratch_file(path,
                                std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

    const fuzzing::RunOutcome outcome = fuzzing::run_in_process([&] {
        set_step_locus("fluxcal", 56);
        open_unit(unit, path);
        end_step();
        if (plan == 0) control_file_steps();
        if (plan == 1) response_curve_steps();
        if (plan == 2) spectrum_steps();
        stop();
    });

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
