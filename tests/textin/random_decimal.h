// SPDX-License-Identifier: BSD-3-Clause
// Seeded random texts of every shape the reader hands to the conversion, each with at least one
// digit, for comparing against the C library's strtof.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace fluxcal::testing {

class RandomDecimal {
  public:
    explicit RandomDecimal(std::uint64_t seed) : engine_(seed) {}

    std::string next() {
        const int shape = pick(0, 99);
        std::string text = sign();
        if (shape < 35) return text + plain(pick(1, 9), pick(-50, 50));
        if (shape < 50) return text + plain(pick(10, 40), pick(-70, 50));
        if (shape < 62) return text + near_binary32();
        if (shape < 72) return text + near_midpoint();
        if (shape < 80) return text + plain(pick(1, 12), pick(-48, -36));  // subnormals
        if (shape < 87) return text + plain(pick(1, 12), pick(36, 40));    // near overflow
        if (shape < 95) return text + far_exponent();
        if (shape < 99) return text + plain(pick(41, 300), pick(-400, 300));
        return text + plain(pick(300, 3000), pick(-3100, 3000));
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }

    std::string sign() {
        const int which = pick(0, 3);
        return which == 0 ? "-" : which == 1 ? "+" : "";
    }

    std::string digits(int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += static_cast<char>('0' + pick(0, 9));
        return out;
    }

    // Leading zeros, the digits with the point anywhere (or none), and an exponent in the range
    // that puts the value's scale near the given power.
    std::string plain(int count, int power) {
        std::string mantissa = std::string(pick(0, 3) == 0 ? pick(1, 60) : 0, '0') + digits(count);
        const int point = pick(-1, static_cast<int>(mantissa.size()));
        if (point >= 0) mantissa.insert(static_cast<std::size_t>(point), ".");
        const int after_point = point < 0 ? 0 : static_cast<int>(mantissa.size()) - point - 1;
        return mantissa + exponent(power - count + after_point);
    }

    std::string exponent(int value) {
        if (value == 0 && pick(0, 1) == 0) return "";
        std::string zeros(pick(0, 5) == 0 ? pick(1, 20) : 0, '0');
        return std::string("e") + (value < 0 ? "-" : "+") + zeros + std::to_string(std::abs(value));
    }

    // Some digits of a random finite binary32, as printf writes them.
    std::string near_binary32() {
        const std::uint32_t bits = static_cast<std::uint32_t>(engine_()) & 0x7FFFFFFFu;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) value = 1.5f;
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", pick(0, 12), static_cast<double>(value));
        return text;
    }

    // The exact midpoint above a random binary32 (a double holds it exactly, and printf writes
    // it exactly), alone or with a digit beyond it.
    std::string near_midpoint() {
        const std::uint32_t bits = static_cast<std::uint32_t>(engine_()) % 0x7F7FFFFFu + 1;
        float low, high;
        const std::uint32_t next = bits + 1;
        std::memcpy(&low, &bits, sizeof low);
        std::memcpy(&high, &next, sizeof high);
        const double middle = (static_cast<double>(low) + static_cast<double>(high)) / 2;
        char text[256];
        std::snprintf(text, sizeof text, "%.130e", middle);
        std::string out = text;
        const std::size_t mark = out.find('e');
        std::string mantissa = out.substr(0, mark);
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        if (mantissa.back() == '.') mantissa.pop_back();
        const int tail = pick(0, 3);
        if (tail == 1) mantissa += std::string(pick(0, 40), '0') + "1";
        if (tail == 2) mantissa.back() = static_cast<char>(mantissa.back() - 1);
        return mantissa + out.substr(mark);
    }

    std::string far_exponent() {
        const int power = pick(0, 1) == 0 ? pick(40, 999999) : -pick(46, 999999);
        if (pick(0, 9) == 0) {
            const std::string huge = std::string(pick(7, 30), '9');
            return digits(pick(1, 20)) + (power < 0 ? "e-" : "e+") + huge;
        }
        return plain(pick(1, 20), power);
    }

    std::mt19937_64 engine_;
};

}  // namespace fluxcal::testing
