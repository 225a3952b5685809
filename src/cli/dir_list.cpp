// SPDX-License-Identifier: BSD-3-Clause
#include "cli/dir_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace fluxcal::cli {

namespace {

// The whole content of a descriptor; false with errno set when reading fails.
bool read_all(int descriptor, std::string& text) {
    char chunk[65536];
    for (;;) {
        const ssize_t count = read(descriptor, chunk, sizeof chunk);
        if (count > 0) {
            text.append(chunk, static_cast<std::size_t>(count));
        } else if (count == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

class Gatherer {
  public:
    explicit Gatherer(const BatchRequest& request) : request_(request) {}

    DirList gather() {
        for (const std::string& dir : request_.dirs)
            keep_if_in_shard(dir, {});
        if (request_.dirs_from) read_list_file(*request_.dirs_from);
        return std::move(list_);
    }

  private:
    void read_list_file(const std::string& name) {
        const bool from_input = name == "-";
        source_ = from_input ? std::string("standard input") : quoted(name);
        const int descriptor = from_input ? 0 : open(name.c_str(), O_RDONLY | O_CLOEXEC);
        std::string text;
        const bool read_ok = descriptor >= 0 && read_all(descriptor, text);
        const int error_number = errno;
        if (descriptor > 0) close(descriptor);
        if (!read_ok) return fail(source_ + ": " + std::strerror(error_number));
        take_lines(text);
    }

    // One directory per line; empty lines are skipped and take no position.
    void take_lines(std::string_view text) {
        std::size_t line_number = 0;
        while (!text.empty() && list_.usage_error.empty()) {
            const std::size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            ++line_number;
            if (!line.empty()) keep_if_in_shard(std::string(line), line_number);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
    }

    // The command line's directories (line number 0) were checked with the other arguments,
    // whatever their shard; a list line is checked only when this job runs it.
    void keep_if_in_shard(const std::string& dir, std::size_t line_number) {
        if (!in_shard(request_.shard, position_++)) return;
        if (line_number != 0 && !is_directory(dir)) {
            return fail("line " + std::to_string(line_number) + " of " + source_ + ": " +
                        quoted(dir) + " is not a directory");
        }
        list_.dirs.push_back(dir);
    }

    void fail(const std::string& problem) {
        if (list_.usage_error.empty()) list_.usage_error = usage_error_line(problem);
    }

    const BatchRequest& request_;
    std::uint64_t position_ = 0;
    std::string source_;
    DirList list_;
};

}  // namespace

DirList gather_directories(const BatchRequest& request) {
    return Gatherer(request).gather();
}

}  // namespace fluxcal::cli
