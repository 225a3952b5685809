// SPDX-License-Identifier: BSD-3-Clause
// Every one of the 2^32 binary32 bit patterns, split over all processor cores: the free-format
// text and the e12.4 and f7.4 fields against the C library; and every number the digit writer
// of the shortest digits can meet, against printf.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "textout/nine_digits.h"
#include "textout/value_checks.h"

namespace fluxcal::testing {
namespace {

using ValueCheck = std::string (*)(float);

// The first failures found, in no particular order; the pass goes on to the end regardless.
std::vector<std::string> check_all_patterns(ValueCheck check) {
    constexpr std::uint64_t patterns = std::uint64_t{1} << 32;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::mutex guard;
    std::vector<std::string> failures;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (std::uint64_t bits = t; bits < patterns; bits += threads) {
                std::string failure = check(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
                if (failure.empty()) continue;
                const std::lock_guard<std::mutex> lock(guard);
                if (failures.size() < 20) failures.push_back(std::move(failure));
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    return failures;
}

TEST(ShortestExhaustive, EveryPatternReadsBackShortestWithTiesUp) {
    EXPECT_EQ(check_all_patterns(check_free_real), std::vector<std::string>{});
}

TEST(EditedExhaustive, EveryPatternUnderE12_4AndF7_4) {
    EXPECT_EQ(check_all_patterns(check_edited_fields), std::vector<std::string>{});
}

// The numbers from 1 to 10^9 - 1 that the search can hand to the digit writer, split over all
// processor cores, at their own length and at nine digits with leading zeros; returns the first
// few that come out wrong.
std::vector<std::uint32_t> misdigited_numbers() {
    constexpr std::uint32_t limit = 1000000000;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::mutex guard;
    std::vector<std::uint32_t> failures;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            char expected[16];
            char written[16];
            for (std::uint32_t m = 1 + t; m < limit; m += threads) {
                const int length = std::snprintf(expected, sizeof expected, "%u", m);
                std::memset(expected + length, '0', static_cast<std::size_t>(9 - length));
                write_digits_left_aligned(m, decimal_length(m), written);
                const bool right =
                    decimal_length(m) == length && std::memcmp(written, expected, 9) == 0;
                std::snprintf(expected, sizeof expected, "%09u", m);
                write_digits_left_aligned(m, 9, written);
                if (right && std::memcmp(written, expected, 9) == 0) continue;
                const std::lock_guard<std::mutex> lock(guard);
                if (failures.size() < 20) failures.push_back(m);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    return failures;
}

TEST(NineDigitsExhaustive, EveryNumberBelowTenToTheNine) {
    EXPECT_EQ(misdigited_numbers(), std::vector<std::uint32_t>{});
}

}  // namespace
}  // namespace fluxcal::testing
