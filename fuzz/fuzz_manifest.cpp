// SPDX-License-Identifier: BSD-3-Clause
// A manifest line as --verify reads it: arbitrary bytes as the line, and as the bytes of a JSON
// string, which must come back from their JSON text unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/json_text.h"
#include "in_process_run.h"
#include "provenance/manifest_reader.h"

namespace {

using fluxcal::fuzzing::fail;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::string json;
    fluxcal::append_json_string(json, bytes);
    if (json.size() < 2 || json.front() != '"' || json.back() != '"') fail("no JSON string");
    for (const unsigned char c : json) {
        if (c < 0x20 || c == 0x7f) fail("a control byte in a JSON string");
    }
    if (fluxcal::bytes_of_json_string(std::string_view(json).substr(1, json.size() - 2)) != bytes)
        fail("the bytes do not come back from their JSON string");

    // Any bytes at all, nested as deep as they like: a record or none, and nothing else.
    (void)fluxcal::provenance::read_manifest_line(bytes);
    return 0;
}
