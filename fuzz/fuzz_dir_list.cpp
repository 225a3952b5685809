// SPDX-License-Identifier: BSD-3-Clause
// The list of directories a batch reads with --dirs-from: the input's first two bytes choose a
// shard, the rest is the list file. Every shard of the list is gathered and compared with a
// model of the rule (one name per line, empty lines skipped and taking no position), and every
// name is quoted as the batch's lines show it and read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/dir_list.h"
#include "files/report_output.h"
#include "in_process_run.h"

namespace {

using fluxcal::fuzzing::fail;

std::vector<std::string> model_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end != 0) lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The name a quoted text shows, or a finding when the text is not of the quoted form.
std::string unquoted(const std::string& text) {
    if (text.size() < 2 || text.front() != '\'' || text.back() != '\'')
        fail("quoted name without its apostrophes: " + text);
    std::string name;
    for (std::size_t at = 1; at + 1 < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == 0x7f || c == '\'') fail("a quoted name shows a byte raw: " + text);
        if (c != '\\') {
            name += static_cast<char>(c);
            continue;
        }
        if (at + 3 >= text.size() || text[at + 1] != 'x' || hex_value(text[at + 2]) < 0 ||
            hex_value(text[at + 3]) < 0)
            fail("a backslash that starts no escape: " + text);
        name += static_cast<char>(hex_value(text[at + 2]) * 16 + hex_value(text[at + 3]));
        at += 3;
    }
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint64_t count = 1 + data[0] % 8;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string path = fluxcal::fuzzing::scratch_directory() + "/list";
    fluxcal::fuzzing::write_scratch_file(path, text);

    const std::vector<std::string> whole = model_lines(text);
    std::size_t gathered = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
        fluxcal::batch::BatchRequest request;
        request.dirs_from = path;
        request.shard = {index, count};
        const fluxcal::batch::DirList list = fluxcal::batch::gather_directories(request);
        if (!list.usage_error.empty())
            fail("a readable list is a usage error: " + list.usage_error);
        std::vector<std::string> expected;
        for (std::size_t position = index; position < whole.size(); position += count)
            expected.push_back(whole[position]);
        if (list.dirs != expected)
            fail("shard " + std::to_string(index) + " differs from the rule");
        gathered += list.dirs.size();
        if (index == data[1] % count) {
            for (const std::string& dir : list.dirs) {
                if (unquoted(fluxcal::quoted(dir)) != dir) fail("quoting loses " + dir);
            }
        }
    }
    if (gathered != whole.size()) fail("the shards do not cover the list once");
    fluxcal::fuzzing::empty_scratch_directory();
    return 0;
}
