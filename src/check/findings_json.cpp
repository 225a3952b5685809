// SPDX-License-Identifier: BSD-3-Clause
// A check's findings as one line of JSON. Texts are the bytes the check read, written losslessly
// by files/json_text.h (every byte that is not part of valid UTF-8 as the lone surrogate
// \udc80-\udcff): the line is always valid JSON, and a reader gets every name back byte for byte.
#include "check/findings.h"
#include "files/json_text.h"

namespace fluxcal::check {

namespace {

void append_member(std::string& json, std::string_view name) {
    if (json.back() != '{') json += ',';
    append_json_string(json, name);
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
        append_json_string(json, text);
    }
}

void append_finding(std::string& json, const Finding& finding) {
    json += '{';
    append_member(json, "code");
    append_json_string(json, finding.code);
    append_member(json, "severity");
    append_json_string(json, severity_names[static_cast<std::size_t>(finding.severity)]);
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
    append_json_string(json, finding.message);
    json += '}';
}

}  // namespace

std::string findings_json(std::string_view directory, const Findings& findings) {
    std::string json = "{";
    append_member(json, "directory");
    append_json_string(json, directory);
    append_member(json, "status");
    json += std::to_string(findings.status());
    append_member(json, "result");
    append_json_string(json, findings.result());
    append_member(json, "findings");
    json += '[';
    for (const Finding& finding : findings.all()) {
        if (json.back() != '[') json += ',';
        append_finding(json, finding);
    }
    return json + "]}";
}

}  // namespace fluxcal::check
