#include "textout/shortest_digits.h"

#include <bit>

#include "textout/power_of_ten_table.h"

namespace fluxcal {

namespace {

__extension__ typedef unsigned __int128 uint128;

constexpr int fraction_bits = 23;
constexpr std::uint32_t fraction_mask = (std::uint32_t{1} << fraction_bits) - 1;
constexpr std::uint32_t hidden_bit = std::uint32_t{1} << fraction_bits;
constexpr int exponent_bias_and_width = 150;  // the value is c * 2^(biased exponent - 150)
constexpr int subnormal_exponent = -149;

// The value as c * 2^q, with c carrying the hidden bit of a normal value.
struct BinaryValue {
    std::uint32_t c;
    int q;
    bool irregular;  // a power of two whose gap below is half the gap above
};

BinaryValue split_binary(float magnitude) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
    const std::uint32_t fraction = bits & fraction_mask;
    const int biased = static_cast<int>(bits >> fraction_bits);
    if (biased == 0) return {fraction, subnormal_exponent, false};
    return {fraction | hidden_bit, biased - exponent_bias_and_width, fraction == 0 && biased > 1};
}

// floor(q * log10 2), exact for |q| below several million.
int floor_log10_pow2(int q) {
    return static_cast<int>((std::int64_t{q} * 661971961083) >> 41);
}

// floor(log10(3/4 * 2^q)): the width of an irregular interval is three quarters of 2^q.
int floor_log10_three_quarters_pow2(int q) {
    return static_cast<int>((std::int64_t{q} * 661971961083 - 274743187321) >> 41);
}

// floor(e * log2 10), exact for |e| below a few thousand.
int floor_log2_pow10(int e) {
    return static_cast<int>((std::int64_t{e} * 913124641741) >> 38);
}

// floor(g * cp / 2^96), its lowest bit set when anything was dropped (rounding to odd), so that
// an even result is exact and compares exactly against multiples of two. A rounded-up power
// carries an excess below 2^64 in the product, which the high word alone never shows.
std::uint64_t scale_round_to_odd(std::uint64_t g, std::uint64_t cp, bool exact_power) {
    const uint128 product = static_cast<uint128>(g) * cp;
    const auto high = static_cast<std::uint64_t>(product >> 64);
    const auto low = static_cast<std::uint64_t>(product);
    const std::uint64_t dropped = (high & 0xFFFFFFFFu) | (exact_power ? low : 0);
    return (high >> 32) | (dropped != 0 ? 1u : 0u);
}

// A decimal m * 10^k chosen from the interval.
struct DecimalValue {
    std::uint64_t m;
    int k;
};

// The interval [vbl, vbr] and v itself, in quarters of 10^k, rounded to odd. The interval is at
// least 10^k wide and narrower than 10^(k+1), so it holds at most one multiple of 10^(k+1) and
// always the multiple of 10^k nearest v on one side or the other.
DecimalValue choose_decimal(const BinaryValue& v) {
    const std::uint64_t cb = std::uint64_t{v.c} << 2;
    const std::uint64_t cbr = cb + 2;
    const std::uint64_t cbl = v.irregular ? cb - 1 : cb - 2;
    const int k = v.irregular ? floor_log10_three_quarters_pow2(v.q) : floor_log10_pow2(v.q);
    const int h = v.q + floor_log2_pow10(-k) + 33;
    const std::uint64_t g = scaled_powers_of_ten[-k - smallest_scaled_power];
    const bool exact = -k >= 0 && -k <= largest_exact_scaled_power;
    const std::uint64_t vb = scale_round_to_odd(g, cb << h, exact);
    const std::uint64_t vbl = scale_round_to_odd(g, cbl << h, exact);
    const std::uint64_t vbr = scale_round_to_odd(g, cbr << h, exact);
    const std::uint64_t out = v.c & 1;  // an odd significand leaves both ends out

    const std::uint64_t s = vb >> 2;
    const std::uint64_t sp = s / 10 * 10;
    const bool sp_in = vbl + out <= sp << 2;
    const bool tp_in = ((sp + 10) << 2) + out <= vbr;
    if (sp_in != tp_in) return {sp_in ? sp : sp + 10, k};

    const std::uint64_t t = s + 1;
    const bool s_in = vbl + out <= s << 2;
    const bool t_in = (t << 2) + out <= vbr;
    if (s_in != t_in) return {s_in ? s : t, k};
    // Both in: the nearer one; vb equals the midpoint 4s + 2 only when v lies exactly halfway.
    return {vb < (s << 2) + 2 ? s : t, k};
}

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int decimal_length(std::uint32_t m) {
    int length = 1;
    for (std::uint32_t bound = 10; length < 10 && m >= bound; bound *= 10)
        ++length;
    return length;
}

// The digits of m, which has no trailing zero and at most nine digits.
void store_digits(std::uint32_t m, int length, char* out) {
    int at = length;
    while (at >= 2) {
        const std::uint32_t pair = m % 100;
        m /= 100;
        out[--at] = digit_pairs[2 * pair + 1];
        out[--at] = digit_pairs[2 * pair];
    }
    if (at == 1) out[0] = static_cast<char>('0' + m);
}

}  // namespace

ShortestDigits shortest_digits(float magnitude) {
    DecimalValue decimal = choose_decimal(split_binary(magnitude));
    while (decimal.m % 10 == 0) {
        decimal.m /= 10;
        ++decimal.k;
    }
    const auto m = static_cast<std::uint32_t>(decimal.m);
    ShortestDigits result{};
    result.count = decimal_length(m);
    result.exponent = decimal.k + result.count - 1;
    store_digits(m, result.count, result.digits);
    return result;
}

}  // namespace fluxcal
