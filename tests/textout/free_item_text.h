// SPDX-License-Identifier: BSD-3-Clause
// The free-format text of one item as a string, for tests that look at items one at a time.
#pragma once

#include <cstdint>
#include <string>

#include "textout/free_text.h"

namespace fluxcal::testing {

inline std::string render_free_integer(std::int32_t value) {
    char text[free_text_room];
    return std::string(text, format_free_integer(value, text));
}

inline std::string render_free_real(float value) {
    char text[free_text_room];
    return std::string(text, format_free_real(value, text));
}

}  // namespace fluxcal::testing
