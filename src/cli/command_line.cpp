// SPDX-License-Identifier: BSD-3-Clause
#include "cli/command_line.h"

#include <sys/stat.h>

#include <charconv>
#include <string_view>

namespace fluxcal::cli {

bool is_directory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {

// A whole decimal number from 0 to limit, nothing before or after it.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t limit) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value > limit) return std::nullopt;
    return value;
}

std::optional<Shard> parse_shard(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    constexpr std::uint64_t limit = UINT64_MAX;
    const auto index = whole_number(text.substr(0, slash), limit);
    const auto count = whole_number(text.substr(slash + 1), limit);
    if (!index || !count || *count == 0 || *index >= *count) return std::nullopt;
    return Shard{*index, *count};
}

// Walks the arguments once, left to right; the first mistake ends the walk.
class Parser {
  public:
    Parser(int argc, const char* const* argv) : args_(argv + 1, argv + argc) {}

    Command parse() {
        if (!args_.empty() && args_[0] == "--check") {
            command_.action = Action::check;
            command_.check_dirs.assign(args_.begin() + 1, args_.end());
            return command_;
        }
        for (next_ = 0; next_ < args_.size() && command_.action == Action::bare_run;) {
            take(args_[next_++]);
        }
        if (command_.action != Action::bare_run) return command_;
        if (!command_.batch.dirs.empty() || command_.batch.dirs_from) {
            command_.action = Action::batch;
        } else if (!args_.empty()) {
            fail("no directory given");
        }
        return command_;
    }

  private:
    void take(const std::string& arg) {
        if (options_ended_ || arg.empty() || arg[0] != '-' || arg == "-")
            return take_directory(arg);
        if (arg == "--") {
            options_ended_ = true;
        } else if (arg == "-h" || arg == "--help") {
            command_.action = Action::help;
        } else if (arg == "-V" || arg == "--version") {
            command_.action = Action::version;
        } else if (arg == "--check") {
            fail("'--check' must be the first argument");
        } else if (option_with_value(arg, "-j", "--jobs")) {
            take_jobs();
        } else if (option_with_value(arg, "", "--shard")) {
            take_shard();
        } else if (option_with_value(arg, "", "--dirs-from")) {
            take_dirs_from();
        } else if (option_with_value(arg, "", "--rest")) {
            take_rest_file();
        } else {
            fail("unknown option " + quoted(arg));
        }
    }

    void take_directory(const std::string& arg) {
        if (!is_directory(arg)) return fail(quoted(arg) + " is not a directory");
        command_.batch.dirs.push_back(arg);
    }

    // Matches "-j N", "-jN", "--jobs N" and "--jobs=N"; sets option_ and value_.
    bool option_with_value(const std::string& arg, std::string_view short_name,
                           std::string_view long_name) {
        const std::string_view text = arg;
        std::optional<std::string> attached;
        if (text == long_name || (!short_name.empty() && text == short_name)) {
            option_ = text;
        } else if (text.starts_with(long_name) && text.size() > long_name.size() &&
                   text[long_name.size()] == '=') {
            option_ = long_name;
            attached = std::string(text.substr(long_name.size() + 1));
        } else if (!short_name.empty() && text.starts_with(short_name) &&
                   text.size() > short_name.size() && !text.starts_with("--")) {
            option_ = short_name;
            attached = std::string(text.substr(short_name.size()));
        } else {
            return false;
        }
        if (attached) {
            value_ = *attached;
        } else if (next_ < args_.size()) {
            value_ = args_[next_++];
        } else {
            fail("option '" + option_ + "' needs a value");
            return true;
        }
        return true;
    }

    void take_jobs() {
        if (command_.action == Action::usage_error) return;
        constexpr std::uint64_t most_jobs = 1u << 20;
        const auto jobs = whole_number(value_, most_jobs);
        if (!jobs || *jobs == 0) return bad_value("a number of runs from 1 to 1048576");
        command_.batch.jobs = static_cast<unsigned>(*jobs);
    }

    void take_shard() {
        if (command_.action == Action::usage_error) return;
        const auto shard = parse_shard(value_);
        if (!shard) return bad_value("K/N with 0 <= K < N");
        command_.batch.shard = *shard;
    }

    void take_dirs_from() {
        if (command_.action == Action::usage_error) return;
        if (command_.batch.dirs_from) return fail("option '" + option_ + "' given twice");
        command_.batch.dirs_from = value_;
    }

    void take_rest_file() {
        if (command_.action == Action::usage_error) return;
        if (command_.batch.rest_file) return fail("option '" + option_ + "' given twice");
        if (value_.empty()) return bad_value("a file name");
        command_.batch.rest_file = value_;
    }

    void bad_value(const std::string& wanted) {
        fail("invalid value " + quoted(value_) + " for '" + option_ + "' (wanted " + wanted + ")");
    }

    void fail(const std::string& problem) {
        command_.action = Action::usage_error;
        command_.usage_error = usage_error_line(problem);
    }

    std::vector<std::string> args_;
    std::size_t next_ = 0;
    bool options_ended_ = false;
    std::string option_;
    std::string value_;
    Command command_;
};

}  // namespace

Command parse_command_line(int argc, const char* const* argv) {
    return Parser(argc, argv).parse();
}

int report_usage_error(const std::string& line) {
    write_text(2, line + "\n");
    return status_usage;
}

std::string usage_error_line(const std::string& problem) {
    return "fluxcal: " + problem + "; see 'fluxcal --help'";
}

}  // namespace fluxcal::cli
