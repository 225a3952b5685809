// SPDX-License-Identifier: BSD-3-Clause
#include "files/report_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "files/system_calls.h"

namespace fluxcal {

namespace {

// The status of a report that did not reach its reader, as a run's failed write.
constexpr int status_lost_output = 2;

constexpr char hex_digits[] = "0123456789abcdef";

std::string escaped_where(std::string_view text, std::string_view also) {
    std::string shown;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || also.find(static_cast<char>(c)) != std::string_view::npos) {
            shown += "\\x";
            shown += hex_digits[c >> 4];
            shown += hex_digits[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

}  // namespace

std::string escaped(std::string_view text) {
    return escaped_where(text, "");
}

std::string quoted(std::string_view name) {
    // Appended piece by piece: GCC 12 warns falsely of overlapping copies in "'" + string.
    std::string text = "'";
    return text.append(escaped_where(name, "'\\")).append("'");
}

bool write_text(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t count = file_calls::write_some(descriptor, text.data(), text.size());
        if (count > 0) {
            text.remove_prefix(static_cast<std::size_t>(count));
        } else if (count == 0) {
            errno = EIO;  // a descriptor that takes nothing and says nothing
            return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

void ReportOutput::write(std::string_view text) {
    if (!write_text(descriptor_, text) && error_ == 0) error_ = errno;
}

int lost_report_status(int status, int error_number) {
    write_text(2, std::string("fluxcal: cannot write to standard output: ") +
                      std::strerror(error_number) + "\n");
    return std::max(status, status_lost_output);
}

int ReportOutput::final_status(int status) const {
    return error_ == 0 ? status : lost_report_status(status, error_);
}

}  // namespace fluxcal
