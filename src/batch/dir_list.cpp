// SPDX-License-Identifier: BSD-3-Clause
#include "batch/dir_list.h"
#include "files/report_output.h"
#include "files/usage_error.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace fluxcal::batch {

namespace {

// The whole content of a list file, read while waiting for its writer (a pipe, a terminal)
// together with the batch's signals, so that a stop signal ends the wait.
class ListFileReader {
  public:
    explicit ListFileReader(SignalSource* signals) : signals_(signals) {}

    // False with errno set when reading fails or a stop signal came.
    bool read_all(int descriptor, std::string& text) {
        char chunk[65536];
        for (;;) {
            if (!wait_readable(descriptor)) return false;
            const ssize_t count = read(descriptor, chunk, sizeof chunk);
            if (count > 0) {
                text.append(chunk, static_cast<std::size_t>(count));
            } else if (count == 0) {
                return true;
            } else if (errno != EINTR && errno != EAGAIN) {
                return false;
            }
        }
    }

    int interrupted_by() const { return interrupted_by_; }

  private:
    // Waits for bytes and for a stop signal at once; true once the descriptor is at its end.
    bool wait_readable(int descriptor) {
        if (signals_ == nullptr || signals_->descriptor() < 0) return true;
        for (;;) {
            pollfd watched[2] = {{descriptor, POLLIN, 0}, {signals_->descriptor(), POLLIN, 0}};
            if (poll(watched, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return true;  // the read that follows tells what is wrong
            }
            if ((watched[1].revents & POLLIN) && took_stop_signal()) return false;
            if (watched[0].revents != 0) return true;
        }
    }

    // A SIGCHLD meanwhile is of no child of the batch.
    bool took_stop_signal() {
        for (int signal_number; (signal_number = signals_->take()) != 0;) {
            if (signal_number != SIGCHLD) {
                interrupted_by_ = signal_number;
                return true;
            }
        }
        return false;
    }

    SignalSource* signals_;
    int interrupted_by_ = 0;
};

class Gatherer {
  public:
    Gatherer(const BatchRequest& request, SignalSource* signals)
        : request_(request), reader_(signals) {}

    DirList gather() {
        for (const std::string& dir : request_.dirs)
            keep_if_in_shard(dir);
        if (request_.dirs_from) read_list_file(*request_.dirs_from);
        return std::move(list_);
    }

  private:
    void read_list_file(const std::string& name) {
        const bool from_input = name == "-";
        const std::string source = from_input ? std::string("standard input") : quoted(name);
        const int descriptor = from_input ? 0 : open(name.c_str(), O_RDONLY | O_CLOEXEC);
        std::string text;
        const bool read_ok = descriptor >= 0 && reader_.read_all(descriptor, text);
        const int error_number = errno;
        if (descriptor > 0) close(descriptor);
        list_.interrupted_by = reader_.interrupted_by();
        if (list_.interrupted_by != 0) return;
        if (!read_ok) return fail(source + ": " + std::strerror(error_number));
        take_lines(text);
    }

    // One directory per line; empty lines are skipped and take no position.
    void take_lines(std::string_view text) {
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            if (!line.empty()) keep_if_in_shard(std::string(line));
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
    }

    void keep_if_in_shard(const std::string& dir) {
        if (in_shard(request_.shard, position_++)) list_.dirs.push_back(dir);
    }

    void fail(const std::string& problem) {
        if (list_.usage_error.empty()) list_.usage_error = usage_error_line(problem);
    }

    const BatchRequest& request_;
    ListFileReader reader_;
    std::uint64_t position_ = 0;
    DirList list_;
};

}  // namespace

DirList gather_directories(const BatchRequest& request, SignalSource* signals) {
    return Gatherer(request, signals).gather();
}

}  // namespace fluxcal::batch
