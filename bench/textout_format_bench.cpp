// SPDX-License-Identifier: BSD-3-Clause
// Free-format reals and edited lines: the shortest digits side by side with std::to_chars, the
// rendering of one real, a data line of two reals and the header line.
#include <benchmark/benchmark.h>
#include <dragonbox/dragonbox_to_chars.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <vector>

#include "files/run_start.h"
#include "files/step_locus.h"
#include "files/unit_operations.h"
#include "textout/edited_output.h"
#include "textout/free_format.h"
#include "textout/free_text.h"
#include "textout/shortest_digits.h"

namespace {

using namespace fluxcal;

// A power of two, so that i & (sample_size - 1) wraps the running index without a division: 65535
// stays 65535 and 65536 becomes 0. With another size the mask would skip some elements. It must
// also stay even, since one sample is laid out in pairs.
constexpr std::size_t sample_size = 1 << 16;

// Random finite positive values spread over every binade.
const std::vector<float>& random_values() {
    // Built on the first call and shared by all later ones; the fixed seed gives every conversion
    // the same values, so their times can be compared.
    static const std::vector<float> values = [] {
        std::mt19937 random(42);
        std::vector<float> v;
        while (v.size() < sample_size) {
            // Clearing the sign bit leaves 31 random bits, so each exponent is equally likely,
            // subnormals included, where a uniform real distribution would favour the large
            // values.
            const float value =
                std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0x7FFFFFFFu);
            // An exponent field of all ones is an infinity or a NaN. Rejected draws are replaced,
            // because the loop counts only the values kept.
            if (std::isfinite(value) && value != 0.0f) v.push_back(value);
        }
        return v;
    }();
    return values;
}

// What a calibrated spectrum holds: wavelengths read with one decimal, values of a few thousand.
const std::vector<float>& spectrum_values() {
    static const std::vector<float> values = [] {
        std::mt19937 random(43);
        std::uniform_int_distribution<int> tenths(4000, 7300);
        std::uniform_real_distribution<float> signal(0.0f, 5000.0f);
        std::vector<float> v;
        // Each turn adds a pair, so wavelengths stand at even indices and signals at odd ones; the
        // two-real line below relies on this.
        for (std::size_t i = 0; i < sample_size; i += 2) {
            // The integer is exact in binary32 and the division rounds once, so 5461 gives the
            // float nearest to 546.1, whose shortest digits are just those four.
            v.push_back(static_cast<float>(tenths(random)) / 10.0f);
            v.push_back(signal(random));
        }
        return v;
    }();
    return values;
}

void run_shortest(benchmark::State& state, const std::vector<float>& values) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(shortest_digits(values[i++ & (sample_size - 1)]));
    }
    state.SetItemsProcessed(state.iterations());
}

void run_to_chars(benchmark::State& state, const std::vector<float>& values) {
    char text[32];
    std::size_t i = 0;
    for (auto _ : state) {
        // The explicit format forces an exponent on every text; without it to_chars would choose
        // the shorter of the fixed and scientific forms.
        auto end = std::to_chars(text, text + sizeof text, values[i++ & (sample_size - 1)],
                                 std::chars_format::scientific);
        benchmark::DoNotOptimize(end);
        // The result points into the buffer, so this makes the compiler really store the
        // characters, which nothing here reads back.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The reference: Dragonbox's shortest text of a binary32 value.
void run_dragonbox(benchmark::State& state, const std::vector<float>& values) {
    // Exactly the longest text, with no place for a terminator: to_chars_n writes none, unlike
    // to_chars.
    char text[jkj::dragonbox::max_output_string_length<jkj::dragonbox::ieee754_binary32>];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(jkj::dragonbox::to_chars_n(values[i++ & (sample_size - 1)], text));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void run_format_free_real(benchmark::State& state, const std::vector<float>& values) {
    char text[free_text_room];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_free_real(values[i++ & (sample_size - 1)], text));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The sample is built while the argument is evaluated, before the timed loop starts.
void BM_ShortestDigits_Random(benchmark::State& s) {
    run_shortest(s, random_values());
}
void BM_ToCharsFloat_Random(benchmark::State& s) {
    run_to_chars(s, random_values());
}
void BM_DragonboxToChars_Random(benchmark::State& s) {
    run_dragonbox(s, random_values());
}
void BM_FormatFreeReal_Random(benchmark::State& s) {
    run_format_free_real(s, random_values());
}
void BM_ShortestDigits_Spectrum(benchmark::State& s) {
    run_shortest(s, spectrum_values());
}
void BM_ToCharsFloat_Spectrum(benchmark::State& s) {
    run_to_chars(s, spectrum_values());
}
void BM_DragonboxToChars_Spectrum(benchmark::State& s) {
    run_dragonbox(s, spectrum_values());
}
void BM_FormatFreeReal_Spectrum(benchmark::State& s) {
    run_format_free_real(s, spectrum_values());
}

BENCHMARK(BM_ShortestDigits_Random);
BENCHMARK(BM_ToCharsFloat_Random);
BENCHMARK(BM_DragonboxToChars_Random);
BENCHMARK(BM_FormatFreeReal_Random);
BENCHMARK(BM_ShortestDigits_Spectrum);
BENCHMARK(BM_ToCharsFloat_Spectrum);
BENCHMARK(BM_DragonboxToChars_Spectrum);
BENCHMARK(BM_FormatFreeReal_Spectrum);

// Whole write steps go to a unit connected to /dev/null, so the channel's cost is included.
void connect_null_unit() {
    // The library may call a benchmark function several times while it settles the iteration
    // count, and two benchmarks share this unit; the static makes the run start and the opening
    // happen once.
    static const bool connected = [] {
        start_run();
        set_step_locus("fluxcal", 79);
        open_unit(27, "/dev/null");
        end_step();
        return true;
    }();
    (void)connected;
}

void BM_FreeLineTwoReals(benchmark::State& state) {
    connect_null_unit();
    const std::vector<float>& values = spectrum_values();
    std::size_t i = 0;
    for (auto _ : state) {
        set_step_locus("fluxcal", 91);
        // The index stays even, so each line takes a wavelength and its signal; after the pair
        // 65534 and 65535 it wraps to 0 and 1.
        write_free_reals(27, {values[i & (sample_size - 1)], values[(i + 1) & (sample_size - 1)]});
        end_step();
        i += 2;
    }
    // An item here is a line, not a real.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreeLineTwoReals);

void BM_HeaderLine(benchmark::State& state) {
    connect_null_unit();
    constexpr std::string_view layout =
        "(i3,1x,a9,1x,a9,1x,a3,1x,e12.4,1x,a3,1x,e12.4,1x,a3,        1x,e12.4,1x,a20,1x,"
        "'sigma(pixel)=',1x,f7.4)";
    // Six characters and 14 blanks fill the a20 field exactly.
    const std::string text_3 = "MODE A" + std::string(14, ' ');
    for (auto _ : state) {
        set_step_locus("fluxcal", 81);
        // The eleven values match the layout's eleven data descriptors in order and type.
        write_edited_line(27, layout,
                          {301, std::string_view("STAR_0001"), std::string_view("NIGHT_012"),
                           std::string_view("EXP"), 1200.0f, std::string_view("AIR"), 1.15f,
                           std::string_view("JDN"), 2453748.5f, std::string_view(text_3), 1.0f});
        end_step();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeaderLine);

}  // namespace
