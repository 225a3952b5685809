// SPDX-License-Identifier: BSD-3-Clause
// One item of a write step: a default integer, a single-precision real or a text.
#pragma once

#include <cstdint>
#include <string_view>

namespace fluxcal {

struct OutputItem {
    enum class Kind { integer, real, text };

    constexpr OutputItem(std::int32_t value) : kind(Kind::integer), integer(value) {}
    constexpr OutputItem(float value) : kind(Kind::real), real(value) {}
    constexpr OutputItem(std::string_view value) : kind(Kind::text), text(value) {}

    Kind kind;
    std::int32_t integer = 0;
    float real = 0.0f;
    std::string_view text;
};

}  // namespace fluxcal
