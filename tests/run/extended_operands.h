// SPDX-License-Identifier: BSD-3-Clause
// Operands for the tests of the extended format: canonical encodings over the whole range, drawn
// so that the cases that decide a rounding come up often, and the comparison of the software
// type with the x87 unit, operation by operation.
#pragma once

#include <bit>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include "files/uint128.h"
#include "run/correction_chains.h"
#include "run/soft_extended.h"

#if defined(__x86_64__)
#include "run/x87_extended.h"
#endif

namespace fluxcal::testing {

using Wide = uint128;

// The integer bit of a significand, and the exponent's bias.
constexpr std::uint64_t top = std::uint64_t{1} << 63;
constexpr int bias = 16383;

struct ExtendedBits {
    std::uint16_t sign_exponent;
    std::uint64_t significand;
    friend bool operator==(const ExtendedBits&, const ExtendedBits&) = default;
};

template <class E>
ExtendedBits bits_of(E x) {
    return {x.sign_exponent(), x.significand()};
}

template <class E>
E make(ExtendedBits bits) {
    return E::from_bits(bits.sign_exponent, bits.significand);
}

inline std::string describe(ExtendedBits bits) {
    std::ostringstream out;
    out << std::hex << bits.sign_exponent << ":" << bits.significand;
    return out.str();
}

// The operands of one point's two chains: from the run's own ranges (signals from signal_low up),
// or any single-precision bit pattern.
struct ChainOperands {
    CorrectionScales scales;
    float signal, response;
    float w, x0, x1, y0, y1;
};

inline ChainOperands chain_operands(std::mt19937_64& random, bool typical, float signal_low) {
    const auto uniform = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    const auto any_single = [&] {
        return std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    };
    ChainOperands c{};
    // Drawn in the order of the fields, which a braced list keeps.
    c.scales = typical ? CorrectionScales{.signal_min = uniform(0, 2000),
                                          .curve_scale = uniform(0.5, 4),
                                          .sigma = uniform(0.5, 4),
                                          .curve_factor = uniform(0.5, 4),
                                          .divisor = uniform(0.5, 100)}
                       : CorrectionScales{.signal_min = any_single(),
                                          .curve_scale = any_single(),
                                          .sigma = any_single(),
                                          .curve_factor = any_single(),
                                          .divisor = any_single()};
    c.signal = typical ? uniform(signal_low, 60000) : any_single();
    c.response = typical ? uniform(0.05f, 3) : any_single();
    c.x0 = 400.0f + 5.0f * static_cast<float>(random() % 66);
    c.w = typical ? uniform(c.x0, c.x0 + 5) : any_single();
    c.y0 = typical ? uniform(0.05f, 3) : any_single();
    c.y1 = typical ? uniform(0.05f, 3) : any_single();
    c.x1 = typical ? c.x0 + 5 : any_single();
    return c;
}

class OperandSource {
  public:
    explicit OperandSource(std::uint64_t seed) : random_(seed) {}

    // One operand of a mix: the run's own (single-precision values), any finite value, the two
    // ends of the range, significands of long runs of ones or zeros, zeros, infinities, NaNs.
    ExtendedBits any() {
        const std::uint64_t kind = random_() % 100;
        const std::uint16_t sign = (random_() & 1) != 0 ? 0x8000 : 0;
        if (kind < 30) {
            const auto single = std::bit_cast<float>(static_cast<std::uint32_t>(random_()));
            return bits_of(SoftExtended{single});
        }
        if (kind < 55) return finite(sign, 1 + random_() % 32766, random_());
        if (kind < 65) return finite(sign, ends_exponent(), random_());
        if (kind < 85) return finite(sign, 1 + random_() % 32766, runs_significand());
        if (kind < 88) return {sign, 0};
        if (kind < 91) return {static_cast<std::uint16_t>(sign | 0x7FFF), top};
        if (kind < 95) return finite(sign, 0, random_());  // a subnormal
        // A NaN, quiet or signalling, with some payload.
        std::uint64_t payload = random_() >> (1 + random_() % 62);
        if (payload == 0) payload = 1;
        return {static_cast<std::uint16_t>(sign | 0x7FFF), top | payload};
    }

    // A second operand for a: often of a nearby exponent, so that sums cancel and products and
    // quotients stay inside the range; often with the same leading significand bits.
    ExtendedBits partner(ExtendedBits a) {
        const std::uint64_t kind = random_() % 4;
        if (kind == 0) return any();
        const std::uint16_t sign = (random_() & 1) != 0 ? 0x8000 : 0;
        int biased = a.sign_exponent & 0x7FFF;
        if (biased == 0 || biased == 0x7FFF) biased = 16383;
        int near = biased + static_cast<int>(random_() % 130) - 65;
        near = near < 1 ? 1 : near > 32766 ? 32766 : near;
        const auto clamped = static_cast<std::uint64_t>(near);
        if (kind == 1) return finite(sign, clamped, random_());
        if (kind == 2) return finite(sign, clamped, runs_significand());
        // The same significand with a few low bits changed.
        return finite(sign, clamped, a.significand ^ (random_() >> (random_() % 64)));
    }

    std::mt19937_64& random() { return random_; }

  private:
    // A canonical finite encoding: the integer bit set for a normal exponent, clear for 0.
    static ExtendedBits finite(std::uint16_t sign, std::uint64_t biased,
                               std::uint64_t significand) {
        const auto exponent = static_cast<std::uint16_t>(biased);
        if (exponent == 0) return {sign, significand & ~top};
        return {static_cast<std::uint16_t>(sign | exponent), significand | top};
    }

    std::uint64_t ends_exponent() {
        const std::uint64_t offset = random_() % 70;
        return (random_() & 1) != 0 ? offset : 32766 - offset;
    }

    // A block of ones among zeros, or of zeros among ones, sometimes with one bit flipped: the
    // patterns next to a rounding boundary.
    std::uint64_t runs_significand() {
        const int start = static_cast<int>(random_() % 64);
        const int length = 1 + static_cast<int>(random_() % (64 - start));
        const std::uint64_t ones =
            length == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
        std::uint64_t value = ones << start;
        if ((random_() & 1) != 0) value = ~value;
        if ((random_() & 3) == 0) value ^= std::uint64_t{1} << (random_() % 64);
        return value;
    }

    std::mt19937_64 random_;
};

#if defined(__x86_64__)
// Applies the operation to count pairs from the source with the software type and with the x87
// unit; the first pair whose results differ in any bit, as text, or nothing.
template <class Operation>
std::string first_difference(Operation operation, std::uint64_t seed, long count) {
    OperandSource source(seed);
    for (long n = 0; n < count; ++n) {
        ExtendedBits a = source.any();
        ExtendedBits b = source.partner(a);
        if (n % 2 == 1) std::swap(a, b);
        const ExtendedBits soft = bits_of(operation(make<SoftExtended>(a), make<SoftExtended>(b)));
        const ExtendedBits unit = bits_of(operation(make<X87Extended>(a), make<X87Extended>(b)));
        if (soft != unit) {
            return describe(a) + " with " + describe(b) + ": software " + describe(soft) +
                   ", x87 " + describe(unit);
        }
    }
    return {};
}
#endif

}  // namespace fluxcal::testing
