// The conversion of real texts beside the library's own conversion on the same texts, and the
// cost of a mantissa of millions of digits.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "textin/decimal_to_binary32.h"

namespace {

// Texts as spectrum and curve files hold them: short fixed and exponent forms.
std::vector<std::string> make_sample_texts() {
    std::mt19937 engine(1234);
    std::vector<std::string> out;
    char text[64];
    for (int i = 0; i < 4096; ++i) {
        const double value = (engine() % 100000000) / 1000.0;
        if (i % 4 == 3) {
            std::snprintf(text, sizeof text, "%.6e", value);
        } else {
            std::snprintf(text, sizeof text, "%.*f", static_cast<int>(engine() % 5), value);
        }
        out.emplace_back(text);
    }
    return out;
}

// Eighteen significant digits: too many for exact arithmetic, all left to the library.
std::vector<std::string> make_long_texts() {
    std::mt19937 engine(5678);
    std::vector<std::string> out;
    char text[64];
    for (int i = 0; i < 4096; ++i) {
        std::snprintf(text, sizeof text, "%.17e", (engine() % 100000000) / 1000.0);
        out.emplace_back(text);
    }
    return out;
}

const std::vector<std::string>& sample_texts(bool long_texts) {
    static const std::vector<std::string> short_set = make_sample_texts();
    static const std::vector<std::string> long_set = make_long_texts();
    return long_texts ? long_set : short_set;
}

void BM_DecimalToBinary32(benchmark::State& state) {
    const auto& texts = sample_texts(state.range(0) != 0);
    for (auto _ : state) {
        for (const std::string& text : texts) {
            benchmark::DoNotOptimize(fluxcal::decimal_to_binary32(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_DecimalToBinary32)->Arg(0)->Arg(1);

void BM_LibraryFromChars(benchmark::State& state) {
    const auto& texts = sample_texts(state.range(0) != 0);
    for (auto _ : state) {
        for (const std::string& text : texts) {
            float value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_LibraryFromChars)->Arg(0)->Arg(1);

// Just above the tie between 1 and its upper neighbour: every digit must be looked at.
void BM_LongMantissa(benchmark::State& state) {
    const std::string text = "1.000000059604644775390625" +
                             std::string(static_cast<std::size_t>(state.range(0)), '0') + "1";
    for (auto _ : state)
        benchmark::DoNotOptimize(fluxcal::decimal_to_binary32(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LongMantissa)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace
