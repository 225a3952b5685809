// SPDX-License-Identifier: BSD-3-Clause
#include "cli/command_line.h"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <string_view>

#include "cli/options.h"
#include "files/report_output.h"

namespace fluxcal::cli {

using batch::BatchRequest;
using batch::Shard;

// Turns the program's arguments into a Command: an action with its settings, or one usage error.
// The Parser makes a single pass in which take sorts each argument into directory or option, match
// finds the option in the table and fetches its value, and take_option stores it. decide then
// picks the action from the set of options seen, whatever their order. option_ and value_ carry
// the latest option and its value between these steps. is_directory answers false for a path that
// stat cannot look up.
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
    // from_chars accepts no plus sign or leading blank and reports overflow as an error. A stop
    // before the end means that something follows the digits, as in "12x".
    if (text.empty() || error != std::errc{} || stop != end || value > limit) return std::nullopt;
    return value;
}

// Shards count from 0: "0/4" and "3/4" are the first and last of four, while "4/4" and "0/0" are
// refused. "1/2/3" fails because its count would be "2/3".
std::optional<Shard> parse_shard(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    constexpr std::uint64_t limit = UINT64_MAX;
    const auto index = whole_number(text.substr(0, slash), limit);
    const auto count = whole_number(text.substr(slash + 1), limit);
    if (!index || !count || *count == 0 || *index >= *count) return std::nullopt;
    return Shard{*index, *count};
}

// Walks the arguments once, left to right; the first mistake is the one reported.
class Parser {
  public:
    // argv[0] is left out, so argc must be at least 1.
    Parser(int argc, const char* const* argv) : args_(argv + 1, argv + argc) {}

    Command parse() {
        // next_ moves in the body and not in the loop header, since match may use up the following
        // argument as a value.
        for (next_ = 0; next_ < args_.size() && command_.usage_error.empty();) {
            take(args_[next_++]);
        }
        if (command_.usage_error.empty()) decide();
        // decide may fail after it has set an action, so this test comes last and puts usage_error
        // in its place.
        if (!command_.usage_error.empty()) command_.action = Action::usage_error;
        return command_;
    }

  private:
    // What the options add up to, once all of them are known.
    void decide() {
        BatchRequest& batch = command_.batch;
        // The order of the branches is the precedence: help wins over version, and version over
        // check, whatever else was given.
        if (seen(OptionId::help)) {
            command_.action = Action::help;
        } else if (seen(OptionId::version)) {
            command_.action = Action::version;
        } else if (seen(OptionId::check)) {
            command_.action = Action::check;
#ifdef FLUXCAL_PROVENANCE
            if (seen(OptionId::manifest)) fail("option '--manifest' does not go with '--check'");
        } else if (seen(OptionId::verify)) {
            decide_verify();
        } else if (only_manifest_given()) {
            // Comes before the batch branches, since without a directory they would end in a usage
            // error.
            command_.action = Action::bare_run;
#endif
        } else if (const Option* misplaced = first_seen_outside_batch()) {
            fail("option '" + std::string(misplaced->long_name) + "' goes with '--check'");
        } else if (!batch.dirs.empty() || batch.dirs_from) {
            command_.action = Action::batch;
            check_batch_directories();
        } else if (!args_.empty()) {
            // Reached, for instance, by "--" alone. With no arguments at all the action keeps its
            // default, bare_run.
            fail("no directory given");
        }
    }

#ifdef FLUXCAL_PROVENANCE
    // A verification reads its manifest and takes -j only.
    void decide_verify() {
        command_.action = Action::verify;
        if (!command_.batch.dirs.empty()) return fail("--verify takes no directory");
        // This loop refuses --dirs-from along with the other options, so only directories given as
        // arguments need the test above.
        for (const Option& option : options) {
            if (seen(option.id) && option.id != OptionId::verify && option.id != OptionId::jobs)
                return fail("option '" + std::string(option.long_name) +
                            "' does not go with '--verify'");
        }
    }

    // `fluxcal --manifest FILE`: the bare run, recorded.
    bool only_manifest_given() const {
        if (!command_.batch.dirs.empty() || command_.batch.dirs_from) return false;
        for (const Option& option : options) {
            // Both sides must agree for each option: --manifest seen and the others not.
            if (seen(option.id) != (option.id == OptionId::manifest)) return false;
        }
        return true;
    }
#endif

    // A check says itself that it cannot enter a directory; a batch runs nothing then.
    void check_batch_directories() {
        // Lines of a --dirs-from list are not tested here; gather_directories tests those of its
        // own shard when it reads the list.
        for (const std::string& dir : command_.batch.dirs) {
            if (!is_directory(dir)) return fail(quoted(dir) + " is not a directory");
        }
    }

    // The first in table order, which need not be the first on the command line.
    const Option* first_seen_outside_batch() const {
        for (const Option& option : options) {
            if (seen(option.id) && !option.in_batch) return &option;
        }
        return nullptr;
    }

    // The id serves as the index, so the values of OptionId must stay below options.size(), the
    // length of seen_.
    bool seen(OptionId id) const {
        return seen_[static_cast<std::size_t>(id)];
    }

    void take(const std::string& arg) {
        // The test for an empty argument guards arg[0]. Once "--" has been taken, even "--check"
        // is a directory name; a lone "-" is one anywhere.
        if (options_ended_ || arg.empty() || arg[0] != '-' || arg == "-") {
            command_.batch.dirs.push_back(arg);
        } else if (arg == "--") {
            options_ended_ = true;
        } else if (const Option* option = match(arg)) {
            take_option(*option);
        } else {
            fail("unknown option " + quoted(arg));
        }
    }

    // The option the argument names, in any of its forms ("-j N", "-jN", "--jobs N",
    // "--jobs=N"), with value_ set; null for an argument no option has.
    const Option* match(const std::string& arg) {
        const std::string_view text = arg;
        for (const Option& option : options) {
            const bool takes_value = !option.argument.empty();
            std::optional<std::string_view> attached;
            if (text == option.long_name || text == option.short_name) {
                option_ = text;
            } else if (takes_value && text.starts_with(option.long_name) &&
                       text.size() > option.long_name.size() &&
                       text[option.long_name.size()] == '=') {
                option_ = option.long_name;
                attached = text.substr(option.long_name.size() + 1);
            } else if (takes_value && !option.short_name.empty() &&
                       text.starts_with(option.short_name) && !text.starts_with("--")) {
                option_ = option.short_name;
                // "-j4" leaves "4" here; "-j=4" leaves "=4", which whole_number refuses.
                attached = text.substr(option.short_name.size());
            } else {
                // An option without a value matches by its bare name only. With "=" and a text
                // attached it falls through to here, and take reports it as unknown.
                continue;
            }
            if (!takes_value) return &option;
            if (attached) {
                value_ = *attached;
            } else if (next_ < args_.size()) {
                // The next argument is the value whatever it looks like: "-j --check" takes
                // "--check" as the number of runs and fails on it.
                value_ = args_[next_++];
            } else {
                // The option is still returned, as null means that no option has this name;
                // take_option then stops at the error set here.
                fail("option '" + option_ + "' needs a value");
            }
            return &option;
        }
        return nullptr;
    }

    void take_option(const Option& option) {
        // After a missing value, value_ may still hold that of an earlier option, which must not
        // be stored for this one.
        if (!command_.usage_error.empty()) return;
        seen_[static_cast<std::size_t>(option.id)] = true;
        switch (option.id) {
            case OptionId::jobs:
                return take_jobs();
            case OptionId::shard:
                return take_shard();
            case OptionId::dirs_from:
                return take_dirs_from();
            case OptionId::rest:
                return take_rest_file();
            case OptionId::json:
                command_.json = true;
                return;
#ifdef FLUXCAL_PROVENANCE
            case OptionId::manifest:
                return take_file(command_.manifest);
            case OptionId::verify:
                return take_file(command_.verify);
#endif
            // The mark in seen_ is all that decide needs for these.
            case OptionId::check:
            case OptionId::help:
            case OptionId::version:
                return;
        }
    }

    // A repeated option is accepted and its last value counts, as for the shard; the options that
    // name a file refuse a second use.
    void take_jobs() {
        // The cap also ensures that the cast to unsigned below keeps the number.
        constexpr std::uint64_t most_jobs = 1u << 20;
        const auto jobs = whole_number(value_, most_jobs);
        if (!jobs || *jobs == 0) return bad_value("a number of runs from 1 to 1048576");
        command_.batch.jobs = static_cast<unsigned>(*jobs);
    }

    void take_shard() {
        const auto shard = parse_shard(value_);
        if (!shard) return bad_value("K/N with 0 <= K < N");
        command_.batch.shard = *shard;
    }

    // A "-" is stored like any name and means standard input when the directories are gathered.
    void take_dirs_from() {
        if (command_.batch.dirs_from) return fail("option '" + option_ + "' given twice");
        command_.batch.dirs_from = value_;
    }

    void take_rest_file() {
        if (command_.batch.rest_file) return fail("option '" + option_ + "' given twice");
        if (value_.empty()) return bad_value("a file name");
        command_.batch.rest_file = value_;
    }

    // file is a member of command_. A value already in it is the sign of a second use, which works
    // because it is set nowhere else.
    void take_file(std::optional<std::string>& file) {
        if (file) return fail("option '" + option_ + "' given twice");
        if (value_.empty()) return bad_value("a file name");
        file = value_;
    }

    // Names the option in the form the user chose: "-j0" is reported for '-j', "--jobs=0" for
    // '--jobs'.
    void bad_value(const std::string& wanted) {
        fail("invalid value " + quoted(value_) + " for '" + option_ + "' (wanted " + wanted + ")");
    }

    // A later problem never replaces the first, so callers may go on after a failure.
    void fail(const std::string& problem) {
        if (command_.usage_error.empty()) command_.usage_error = usage_error_line(problem);
    }

    std::vector<std::string> args_;
    // Index of the next unread argument; while take runs it is already past the one being taken.
    std::size_t next_ = 0;
    bool options_ended_ = false;
    std::array<bool, options.size()> seen_{};
    // The matched form of the option without an attached value: "-j" for "-j4".
    std::string option_;
    std::string value_;
    Command command_;
};

}  // namespace

// Each call needs a new Parser, since the options seen and the first error stay in it.
Command parse_command_line(int argc, const char* const* argv) {
    return Parser(argc, argv).parse();
}

}  // namespace fluxcal::cli
