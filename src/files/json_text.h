// SPDX-License-Identifier: BSD-3-Clause
// Byte strings as JSON strings, losslessly: valid UTF-8 goes through as it is, and each byte
// that is not part of valid UTF-8 is written as the lone surrogate \udc80 to \udcff (the byte
// plus 0xdc00), as Python's "surrogateescape" decodes it; reading such a string back with that
// rule gives the bytes again. Quotes, backslashes and control bytes are escaped, so that a
// string never ends a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fluxcal {

// Appends the bytes as a JSON string, quotes included.
void append_json_string(std::string& json, std::string_view bytes);

// The bytes of a JSON string's contents (between its quotes): escapes resolved, a lone
// surrogate \udc80 to \udcff taken as its byte. Empty when the text is no valid string's
// contents or holds a lone surrogate of another value.
std::optional<std::string> bytes_of_json_string(std::string_view contents);

}  // namespace fluxcal
