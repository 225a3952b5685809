// SPDX-License-Identifier: BSD-3-Clause
#include "textin/store_value.h"

#include <algorithm>
#include <cstring>

namespace fluxcal {

// Copies the value selected by saved_type into the item's bytes; length matters only for text, so
// a number's item must have room for the whole field copied.
void store_value(const ReadState& state, void* item, std::size_t length) {
    switch (state.saved_type) {
        case ValueKind::integer:
            std::memcpy(item, &state.integer, sizeof state.integer);
            return;
        case ValueKind::real:
            std::memcpy(item, &state.real_bits, sizeof state.real_bits);
            return;
        case ValueKind::text: {
            char* chars = static_cast<char*>(item);
            // The minimum keeps length - kept from wrapping below zero: for length 5, "ab" gives
            // kept 2 and three blanks, "abcdefg" gives kept 5 and none.
            const std::size_t kept = std::min(length, state.saved_string.size());
            std::memcpy(chars, state.saved_string.data(), kept);
            std::memset(chars + kept, ' ', length - kept);
            return;
        }
        case ValueKind::null:
            return;
    }
}

}  // namespace fluxcal
