// SPDX-License-Identifier: BSD-3-Clause
// The report a failed run leaves at the end of its log, as the batch reads it back: arbitrary
// bytes as the log, parsed from memory and through a descriptor, and the failure text the batch
// prints from it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "batch/run_report.h"
#include "in_process_run.h"

namespace {

using fluxcal::fuzzing::fail;

// What the batch reads of a log: its end.
constexpr std::size_t tail_size = 65536;

bool is_line_of(std::string_view line, std::string_view log) {
    for (std::size_t at = 0; at <= log.size();) {
        const std::size_t end = std::min(log.find('\n', at), log.size());
        if (log.substr(at, end - at) == line) return true;
        at = end + 1;
    }
    return false;
}

bool same(const fluxcal::batch::RunReport& a, const fluxcal::batch::RunReport& b) {
    return a.statement == b.statement && a.has_file == b.has_file && a.file == b.file &&
           a.message_line == b.message_line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string log(reinterpret_cast<const char*>(data), size);
    const fluxcal::batch::RunReport report = fluxcal::batch::parse_run_report(log);

    if (report.message_line.empty()) fail("an empty message line");
    if (report.message_line != "no report in fluxcal.log" && !is_line_of(report.message_line, log))
        fail("a message line that is no line of the log");
    if (report.statement < 0) fail("a negative statement");
    if (report.has_file && report.statement == 0) fail("a file without a locus");
    if (report.statement > 0 && log.find("At line " + std::to_string(report.statement) +
                                         " of file fluxcal") == std::string::npos)
        fail("a statement no locus line gives");

    const std::string text = fluxcal::batch::failure_text(report);
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) fail("a control byte in the failure text");
    }
    const std::string head = report.statement > 0
                                 ? " at statement " + std::to_string(report.statement) + " ("
                                 : std::string(": ");
    if (!text.starts_with(head)) fail("failure text \"" + text + "\"");

    // Through a descriptor, from whatever offset: the same report when the whole log is read.
    if (size <= tail_size) {
        const int descriptor = memfd_create("log", 0);
        if (descriptor < 0) fail("memfd_create");
        if (size > 0 && write(descriptor, data, size) != static_cast<ssize_t>(size))
            fail("writing the log");
        if (!same(fluxcal::batch::read_run_report(descriptor), report))
            fail("the report read through the descriptor differs");
        close(descriptor);
    }
    return 0;
}
