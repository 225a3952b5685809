// SPDX-License-Identifier: BSD-3-Clause
// A text value of fixed declared length, as read steps store them: cut or padded with blanks.
#pragma once

#include <cstddef>
#include <string_view>

namespace fluxcal {

template <std::size_t Length>
struct FixedText {
    char chars[Length];

    // An item no read step has assigned holds blanks.
    constexpr FixedText() {
        for (char& c : chars)
            c = ' ';
    }
    constexpr std::string_view view() const { return {chars, Length}; }
};

}  // namespace fluxcal
