// Correctly rounded conversion of a real's text to binary32.
#pragma once

#include <string_view>

namespace fluxcal {

// The text has the form the reader hands over: an optional sign, digits with at most one point
// (possibly no digit at all), then optionally "e", a sign and one or more digits. The result is
// the binary32 nearest to its value, ties to even; it never fails.
float decimal_to_binary32(std::string_view text);

}  // namespace fluxcal
