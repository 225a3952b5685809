// SPDX-License-Identifier: BSD-3-Clause
// A manifest's line read back: the fields that a verification needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fluxcal::provenance {

struct RecordedFile {
    std::string name;
    bool output = false;
    std::optional<std::int64_t> size;  // empty where the record has null
    std::optional<std::string> sha256;
};

struct RecordedRun {
    std::string directory;
    std::int64_t status = 0;
    std::string architecture;
    std::string stdout_sha256;
    std::vector<RecordedFile> files;
};

// The run of one line (without its line feed); empty when the line is no manifest record: not
// one JSON object, or a field the verification needs missing or of another type.
std::optional<RecordedRun> read_manifest_line(std::string_view line);

}  // namespace fluxcal::provenance
