// The extended format computed in software: sign, 15-bit biased exponent and a 64-bit significand
// with an explicit integer bit, in the layout of the x87 unit's registers. Serves every target
// whose hardware has no such format.
#pragma once

#include <compare>
#include <cstdint>

namespace fluxcal {

// Every operation rounds its exact result once to nearest, ties to even, over the whole range of
// the format: subnormal results, overflow to an infinity. NaNs come out as the x87 unit gives
// them with every exception masked: an invalid operation gives the negative quiet NaN with only
// the top fraction bit set, and a NaN operand passes on, made quiet.
class SoftExtended {
  public:
    constexpr SoftExtended() = default;
    // Exact: every single-precision value, its subnormals included, has a place in the format.
    explicit SoftExtended(float value);

    static constexpr SoftExtended from_bits(std::uint16_t sign_exponent,
                                            std::uint64_t significand) {
        SoftExtended x;
        x.sign_exponent_ = sign_exponent;
        x.significand_ = significand;
        return x;
    }
    constexpr std::uint16_t sign_exponent() const { return sign_exponent_; }
    constexpr std::uint64_t significand() const { return significand_; }

    friend SoftExtended operator+(SoftExtended a, SoftExtended b);
    friend SoftExtended operator-(SoftExtended a, SoftExtended b);
    friend SoftExtended operator*(SoftExtended a, SoftExtended b);
    friend SoftExtended operator/(SoftExtended a, SoftExtended b);

    // Unordered when either side is a NaN; the two zeros are equal.
    friend std::partial_ordering operator<=>(SoftExtended a, SoftExtended b);
    friend bool operator==(SoftExtended a, SoftExtended b) { return (a <=> b) == 0; }

  private:
    std::uint16_t sign_exponent_ = 0;
    std::uint64_t significand_ = 0;
};

// To nearest, ties to even, with subnormal results and overflow to an infinity. A NaN keeps its
// sign and the top 23 bits of its fraction, made quiet.
float round_to_single(SoftExtended value);

// Toward zero. A value outside the signed 32-bit range, an infinity or a NaN gives -2147483648.
std::int32_t truncate_to_int32(SoftExtended value);

}  // namespace fluxcal
