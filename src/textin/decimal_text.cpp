#include "textin/decimal_text.h"

#include <cstring>

namespace fluxcal {

namespace {

// Any number of digits, leading zeros included, gives a magnitude no larger than the clamp.
std::int64_t clamped_magnitude(std::string_view digits) {
    std::int64_t magnitude = 0;
    for (const char digit : digits) {
        magnitude = magnitude * 10 + (digit - '0');
        if (magnitude >= exponent_clamp) return exponent_clamp;
    }
    return magnitude;
}

}  // namespace

// The mantissa never holds an "e", so the first one opens the exponent, which always carries
// its sign.
DecimalText split_decimal_text(std::string_view text) {
    DecimalText parts;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        parts.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const void* mark = text.empty() ? nullptr : std::memchr(text.data(), 'e', text.size());
    if (mark == nullptr) {
        parts.mantissa = text;
        return parts;
    }
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(mark) - text.data());
    parts.mantissa = text.substr(0, at);
    const std::string_view exponent = text.substr(at + 1);
    const bool exponent_negative = !exponent.empty() && exponent.front() == '-';
    const std::int64_t magnitude = clamped_magnitude(exponent.substr(1));
    parts.exponent = exponent_negative ? -magnitude : magnitude;
    return parts;
}

}  // namespace fluxcal
