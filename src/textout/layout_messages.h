// SPDX-License-Identifier: BSD-3-Clause
// The messages of layout errors.
#pragma once

namespace fluxcal {

inline constexpr const char* missing_left_parenthesis =
    "Missing initial left parenthesis in format";
inline constexpr const char* unexpected_element = "Unexpected element in format";
// Replaces the message given to fail_here when the text has run out: "(I" reports this, not
// width_required.
inline constexpr const char* unexpected_end = "Unexpected end of format string";
// Also reported for "A0", though "I0" is accepted.
inline constexpr const char* width_required = "Nonnegative width required in format";
inline constexpr const char* period_required = "Period required in format";
inline constexpr const char* unterminated_literal = "Unterminated character constant in format";
// Checked only for widths above 0: "I3.5" fails, "I0.5" passes.
inline constexpr const char* minimum_exceeds_width = "Minimum digits exceeds field width";
inline constexpr const char* exhausted_layout = "Exhausted data descriptors in format";

}  // namespace fluxcal
