// SPDX-License-Identifier: BSD-3-Clause
// Every command-line option, once: its names, its argument, where it applies and its help text.
// The usage text and the parser are made from this table; a test holds the manual page and the
// README to it.
#pragma once

#include <array>
#include <string_view>

namespace fluxcal::cli {

enum class OptionId {
    help,
    version,
    check,
    json,
    jobs,
    shard,
    dirs_from,
    rest,
#ifdef FLUXCAL_PROVENANCE
    manifest,
    verify,
#endif
};

struct Option {
    OptionId id;
    std::string_view long_name;   // "--jobs"
    std::string_view short_name;  // "-j", or empty
    std::string_view argument;    // "N", or empty for an option without a value
    bool in_batch;                // a batch takes it
    bool in_check;                // --check takes it
    std::string_view help;        // lines joined by line feeds
};

inline constexpr std::array options = {
    Option{OptionId::jobs, "--jobs", "-j", "N", true, true,
           "at most N runs (or checks) at once (default: the processors\n"
           "available)"},
    Option{OptionId::shard, "--shard", "", "K/N", true, true,
           "keep only the directories at positions K, K+N, K+2N, ... of the\n"
           "whole list, counted from 0 (0 <= K < N)"},
    Option{OptionId::dirs_from, "--dirs-from", "", "FILE", true, true,
           "further directories, one per line ('-': standard input)"},
    Option{OptionId::rest, "--rest", "", "FILE", true, false,
           "list the directories the batch left (not run, or killed by a\n"
           "signal passed on) in FILE, for --dirs-from"},
#ifdef FLUXCAL_PROVENANCE
    Option{OptionId::manifest, "--manifest", "", "FILE", true, false,
           "append a line for each run to FILE: its status, the build, and\n"
           "the size and SHA-256 of each file it read and wrote (also\n"
           "without DIR, for the run in the current directory)"},
    Option{OptionId::verify, "--verify", "", "FILE", false, false,
           "check each run of the manifest FILE: its inputs unchanged, and\n"
           "a new run in a scratch directory giving the same files (with -j)"},
#endif
    Option{OptionId::check, "--check", "", "", false, true,
           "check the input files of each DIR (default: .) without running"},
    Option{OptionId::json, "--json", "", "", false, true,
           "with --check: the findings as JSON, one line per directory"},
    Option{OptionId::help, "--help", "-h", "", false, false, "show this text"},
    Option{OptionId::version, "--version", "-V", "", false, false, "show the version"},
};

constexpr bool names_are_unique() {
    for (std::size_t a = 0; a < options.size(); ++a) {
        for (std::size_t b = a + 1; b < options.size(); ++b) {
            if (options[a].long_name == options[b].long_name) return false;
            if (!options[a].short_name.empty() && options[a].short_name == options[b].short_name)
                return false;
        }
    }
    return true;
}
static_assert(names_are_unique(), "each option name belongs to one option");

constexpr bool names_are_well_formed() {
    for (const Option& option : options) {
        if (!option.long_name.starts_with("--") || option.long_name.size() < 3) return false;
        if (!option.short_name.empty() &&
            (option.short_name.size() != 2 || option.short_name[0] != '-' ||
             option.short_name[1] == '-'))
            return false;
    }
    return true;
}
static_assert(names_are_well_formed(), "long names start with --, short names are - and a letter");

const Option& option(OptionId id);

}  // namespace fluxcal::cli
