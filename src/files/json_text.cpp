// SPDX-License-Identifier: BSD-3-Clause
#include "files/json_text.h"

#include <cstdint>

namespace fluxcal {

namespace {

// The length of the UTF-8 sequence at the start of the text, 0 when it is not one.
std::size_t utf8_length(std::string_view text) {
    // Plain char may be signed, which would make 0xc3 negative and defeat the range tests below.
    // The text must not be empty, since byte 0 is read before any size check.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // These bounds apply to the second byte alone, where overlong forms, surrogates and values
    // that are too large show themselves; later bytes take the full 0x80 to 0xbf.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // no overlong form
        if (lead == 0xed) high = 0x9f;  // no surrogate
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as invalid, and this test must precede
    // the reads of the following bytes.
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    }
    return length;
}

constexpr char hex_digits[] = "0123456789abcdef";

void append_escape(std::string& json, unsigned code) {
    json += "\\u";
    // Four digits come out, highest first, leading zeros included: 0x1f gives 001f.
    for (int shift = 12; shift >= 0; shift -= 4)
        json += hex_digits[(code >> shift) & 15];
}

// The lead byte carries the top bits and each later byte six more: 0xe9 becomes 0xc3 0xa9. The
// caller must keep surrogates out, as they are not checked here.
void append_utf8(std::string& bytes, std::uint32_t code) {
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xc0 | (code >> 6));
        bytes += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        bytes += static_cast<char>(0xe0 | (code >> 12));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        bytes += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        bytes += static_cast<char>(0xf0 | (code >> 18));
        bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        bytes += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// The four hexadecimal digits at the text's start as a number; empty when they are not.
std::optional<std::uint32_t> hex4(std::string_view text) {
    if (text.size() < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        // Each digit shifts the earlier ones up by four bits: 00e9 gives 14, then 14 * 16 + 9 =
        // 233.
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

bool is_high_surrogate(std::uint32_t code) {
    return code >= 0xd800 && code <= 0xdbff;
}
bool is_low_surrogate(std::uint32_t code) {
    return code >= 0xdc00 && code <= 0xdfff;
}

// One \u escape at the text's start (after its backslash and u), with a low surrogate that
// completes a high one; `used` is how many characters it took.
bool take_unicode_escape(std::string_view text, std::string& bytes, std::size_t& used) {
    const auto code = hex4(text);
    if (!code) return false;
    used = 4;
    if (is_high_surrogate(*code)) {
        // hex4 has already proved four characters, so substr(4, 2) cannot throw; likewise
        // substr(6) is evaluated only after two more have matched.
        const auto low = text.substr(4, 2) == "\\u" ? hex4(text.substr(6)) : std::nullopt;
        if (!low || !is_low_surrogate(*low)) return false;
        // Each half gives ten bits: d83d and de00 make 0x10000 + 0xf400 + 0x200 = 0x1f600.
        append_utf8(bytes, 0x10000 + ((*code - 0xd800) << 10) + (*low - 0xdc00));
        used = 10;
    } else if (is_low_surrogate(*code)) {
        // A lone low surrogate from dc80 to dcff stands for one raw byte, as append_json_string
        // writes it: dcc3 gives back 0xc3. Other lone surrogates are refused.
        if (*code < 0xdc80 || *code > 0xdcff) return false;
        bytes += static_cast<char>(*code - 0xdc00);
    } else {
        append_utf8(bytes, *code);
    }
    return true;
}

char simple_escape(char c) {
    switch (c) {
        case '"':
        case '\\':
        case '/':
            return c;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            // Zero can mean "no such escape" because none of the accepted ones yields a zero byte.
            return 0;
    }
}

}  // namespace

// Valid UTF-8 is copied as it is and every other byte from 0x80 up is escaped singly, so the
// result is valid UTF-8 and bytes_of_json_string can restore the exact input.
void append_json_string(std::string& json, std::string_view bytes) {
    json += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            append_escape(json, c);
        } else if (c < 0x80) {
            json += static_cast<char>(c);
        } else if (const std::size_t length = utf8_length(bytes.substr(i)); length > 0) {
            json.append(bytes.substr(i, length));
            i += length;
            // The whole sequence has been passed, so the single step at the loop's end must be
            // skipped.
            continue;
        } else {
            // Only bytes from 0x80 up get here, so the code lies in dc80 to dcff: 0xff becomes
            // dcff.
            append_escape(json, 0xdc00 + c);
        }
        ++i;
    }
    json += '"';
}

// Takes what stands between the quotes. Unescaped bytes from 0x80 up are copied without a UTF-8
// check, and the first bad escape discards the whole result.
std::optional<std::string> bytes_of_json_string(std::string_view contents) {
    std::string bytes;
    for (std::size_t i = 0; i < contents.size();) {
        const auto c = static_cast<unsigned char>(contents[i]);
        if (c < 0x20 || c == '"') return std::nullopt;
        if (c != '\\') {
            bytes += static_cast<char>(c);
            ++i;
            continue;
        }
        if (i + 1 >= contents.size()) return std::nullopt;
        if (contents[i + 1] == 'u') {
            std::size_t used = 0;
            if (!take_unicode_escape(contents.substr(i + 2), bytes, used)) return std::nullopt;
            // Two for the backslash and u, plus 4 or 10: a single escape advances 6, a surrogate
            // pair 12.
            i += 2 + used;
        } else if (const char plain = simple_escape(contents[i + 1]); plain != 0) {
            bytes += plain;
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

}  // namespace fluxcal
