// SPDX-License-Identifier: BSD-3-Clause
// The reader's conversion of real texts beside fast_float's from_chars on the same texts, in the
// same run, and the cost of a mantissa of millions of digits.
#include <benchmark/benchmark.h>

#include <fast_float/fast_float.h>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "textin/decimal_to_binary32.h"

namespace {

// The texts of one family stored back to back, as a record holds them, and a view of each.
struct TextFamily {
    std::string bytes;
    std::vector<std::string_view> texts;
};

template <typename Write>
TextFamily make_family(Write write) {
    std::vector<std::string> written;
    std::size_t total = 0;
    for (int i = 0; i < 4096; ++i) {
        written.push_back(write(i));
        total += written.back().size() + 1;
    }
    TextFamily family;
    family.bytes.reserve(total);
    std::vector<std::size_t> starts;
    for (const std::string& text : written) {
        starts.push_back(family.bytes.size());
        family.bytes += text;
        family.bytes += ' ';
    }
    for (std::size_t i = 0; i < written.size(); ++i)
        family.texts.emplace_back(family.bytes.data() + starts[i], written[i].size());
    return family;
}

// The shortest digits of random finite binary32 values of every magnitude, both signs, as the
// library writes them (with an exponent where that is shorter).
TextFamily shortest_texts() {
    std::mt19937 engine(1234);
    return make_family([&](int) {
        std::uint32_t bits;
        do {
            bits = static_cast<std::uint32_t>(engine());
        } while ((bits & 0x7F800000u) == 0x7F800000u);
        char text[64];
        const auto written = std::to_chars(text, text + sizeof text, std::bit_cast<float>(bits));
        return std::string(text, written.ptr);
    });
}

// 17 to 20 significant digits of random values across the binary32 range: past the exact
// 53-bit path, and from 20 digits past 64-bit accumulation too.
TextFamily long_texts() {
    std::mt19937 engine(5678);
    return make_family([&](int i) {
        const double magnitude =
            std::ldexp(1.0 + (engine() % 1000000) / 1e6, static_cast<int>(engine() % 250) - 125);
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", 16 + i % 4, magnitude);
        return std::string(text);
    });
}

// Short fixed and exponent forms, as spectrum and curve files hold them.
TextFamily spectrum_texts() {
    std::mt19937 engine(91011);
    return make_family([&](int i) {
        const double value = (engine() % 100000000) / 1000.0;
        char text[64];
        if (i % 4 == 3) {
            std::snprintf(text, sizeof text, "%.6e", value);
        } else {
            std::snprintf(text, sizeof text, "%.*f", static_cast<int>(engine() % 5), value);
        }
        return std::string(text);
    });
}

const TextFamily& family(std::int64_t which) {
    static const TextFamily families[] = {shortest_texts(), long_texts(), spectrum_texts()};
    return families[which];
}

const char* family_name(std::int64_t which) {
    static const char* const names[] = {"shortest", "17-20 digits", "spectrum"};
    return names[which];
}

void BM_ReaderConversion(benchmark::State& state) {
    const auto& texts = family(state.range(0)).texts;
    for (auto _ : state) {
        for (const std::string_view text : texts)
            benchmark::DoNotOptimize(fluxcal::decimal_to_binary32(text));
    }
    state.SetLabel(family_name(state.range(0)));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_ReaderConversion)->DenseRange(0, 2);

void BM_FastFloatFromChars(benchmark::State& state) {
    const auto& texts = family(state.range(0)).texts;
    for (auto _ : state) {
        for (const std::string_view text : texts) {
            float value = 0;
            fast_float::from_chars(text.data(), text.data() + text.size(), value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetLabel(family_name(state.range(0)));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_FastFloatFromChars)->DenseRange(0, 2);

// Just above the tie between 1 and its upper neighbour: every digit must be looked at.
void BM_LongMantissa(benchmark::State& state) {
    const std::string text = "1.000000059604644775390625" +
                             std::string(static_cast<std::size_t>(state.range(0)), '0') + "1";
    for (auto _ : state)
        benchmark::DoNotOptimize(fluxcal::decimal_to_binary32(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LongMantissa)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace
