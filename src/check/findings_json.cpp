// SPDX-License-Identifier: BSD-3-Clause
// A check's findings as one line of JSON. Texts are the bytes the check read: valid UTF-8 goes
// through as it is, and every other byte 0x80-0xff as the lone surrogate \udc80-\udcff (Python's
// "surrogateescape"), which no text can hold otherwise: the line is always valid JSON, and a
// reader gets every name back byte for byte.
#include "check/findings.h"

namespace fluxcal::check {

namespace {

// The length of the UTF-8 sequence at the start of the text, 0 when it is not one.
std::size_t utf8_length(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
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
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    }
    return length;
}

// A control character as its code point, and a byte that is not part of UTF-8 as the lone
// surrogate that stands for it.
void append_escaped_byte(std::string& json, unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    json += c < 0x80 ? "\\u00" : "\\udc";
    json += hex[c >> 4];
    json += hex[c & 15];
}

void append_string(std::string& json, std::string_view text) {
    json += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            append_escaped_byte(json, c);
        } else if (c < 0x80) {
            json += static_cast<char>(c);
        } else if (const std::size_t length = utf8_length(text.substr(i)); length > 0) {
            json.append(text.substr(i, length));
            i += length;
            continue;
        } else {
            append_escaped_byte(json, c);
        }
        ++i;
    }
    json += '"';
}

void append_member(std::string& json, std::string_view name) {
    if (json.back() != '{') json += ',';
    append_string(json, name);
    json += ':';
}

void append_number_or_null(std::string& json, std::int64_t value) {
    json += value > 0 ? std::to_string(value) : "null";
}

// Text for each severity, in the order of the enumeration.
constexpr std::string_view severity_names[] = {"error", "warning", "note"};
static_assert(static_cast<int>(Severity::note) == 2, "a name for each severity");

void append_string_or_null(std::string& json, std::string_view text) {
    if (text.empty()) {
        json += "null";
    } else {
        append_string(json, text);
    }
}

void append_finding(std::string& json, const Finding& finding) {
    json += '{';
    append_member(json, "code");
    append_string(json, finding.code);
    append_member(json, "severity");
    append_string(json, severity_names[static_cast<std::size_t>(finding.severity)]);
    append_member(json, "file");
    append_string_or_null(json, finding.file);
    append_member(json, "record");
    append_number_or_null(json, finding.place.record);
    append_member(json, "columns");
    if (finding.place.first_column > 0) {
        json += '[';
        json += std::to_string(finding.place.first_column);
        json += ',';
        json += std::to_string(finding.place.last_column);
        json += ']';
    } else {
        json += "null";
    }
    append_member(json, "statement");
    append_number_or_null(json, finding.statement);
    append_member(json, "step");
    append_string_or_null(json, finding.step);
    append_member(json, "message");
    append_string(json, finding.message);
    json += '}';
}

}  // namespace

std::string findings_json(std::string_view directory, const Findings& findings) {
    std::string json = "{";
    append_member(json, "directory");
    append_string(json, directory);
    append_member(json, "status");
    json += std::to_string(findings.status());
    append_member(json, "result");
    append_string(json, findings.result());
    append_member(json, "findings");
    json += '[';
    for (const Finding& finding : findings.all()) {
        if (json.back() != '[') json += ',';
        append_finding(json, finding);
    }
    return json + "]}";
}

}  // namespace fluxcal::check
