// SPDX-License-Identifier: BSD-3-Clause
#include "cli/run_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace fluxcal::cli {

namespace {

// The first words of the line that tells why a run ended: a run error, a floating-point
// signal, refused memory, an internal error.
constexpr std::array<std::string_view, 4> message_starts = {
    "Zelkor runtime error: ", "Floating point exception: ", "Operating system error: ",
    "Internal Error: "};

// A report is a few short lines; the end of the log is enough to hold it.
constexpr off_t tail_size = 65536;

bool is_message_line(std::string_view line) {
    for (const std::string_view start : message_starts) {
        if (line.starts_with(start)) return true;
    }
    return false;
}

// The last `tail_size` bytes of the file, or an empty text.
std::string read_tail(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return {};
    struct stat status {};
    std::string text;
    if (fstat(descriptor, &status) == 0) {
        const off_t start = status.st_size > tail_size ? status.st_size - tail_size : 0;
        text.resize(static_cast<std::size_t>(status.st_size - start));
        const ssize_t count = pread(descriptor, text.data(), text.size(), start);
        text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    }
    close(descriptor);
    return text;
}

}  // namespace

std::string report_message_line(const std::string& log_path) {
    const std::string tail = read_tail(log_path);
    std::vector<std::string_view> lines;
    for (std::string_view rest = tail; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (is_message_line(*line)) return std::string(*line);
    }
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!line->empty()) return std::string(*line);
    }
    return "no report in fluxcal.log";
}

std::string killed_by_signal_text(int signal_number) {
    return "killed by signal " + std::to_string(signal_number);
}

}  // namespace fluxcal::cli
