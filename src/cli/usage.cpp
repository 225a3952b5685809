// SPDX-License-Identifier: BSD-3-Clause
#include "cli/usage.h"

#include <algorithm>
#include <string>

#include "cli/options.h"

namespace fluxcal::cli {

namespace {

// "-j N, --jobs N", "--shard K/N", "--check".
std::string option_names(const Option& option) {
    // The value carries its own leading blank, so it can follow either name, and an option without
    // an argument adds nothing.
    std::string value;
    if (!option.argument.empty()) value.append(" ").append(option.argument);
    std::string names;
    if (!option.short_name.empty()) names.append(option.short_name).append(value).append(", ");
    return names.append(option.long_name).append(value);
}

// "[-j N] [--shard K/N] [--dirs-from FILE]": the options of a form that take part in it.
std::string bracketed(bool Option::*in_form, bool with_values) {
    std::string text;
    for (const Option& option : options) {
        // The row of --check is itself marked in_check, but usage_text already spells that option
        // out as the start of its form.
        if (!(option.*in_form) || option.id == OptionId::check) continue;
        // Keeps the options whose having an argument matches with_values. For in_check, false
        // gives " [--json]" and true gives " [-j N] [--shard K/N] [--dirs-from FILE]".
        if (option.argument.empty() == with_values) continue;
        const std::string_view name =
            option.short_name.empty() ? option.long_name : option.short_name;
        // The blank goes before each bracket, so the result can directly follow a word, and an
        // empty result leaves no stray blank.
        text.append(" [").append(name);
        if (!option.argument.empty()) text.append(" ").append(option.argument);
        text.append("]");
    }
    return text;
}

std::string option_lines() {
    std::size_t width = 0;
    for (const Option& option : options)
        width = std::max(width, option_names(option).size());
    // Two blanks before the names and three after the widest. With "--dirs-from FILE" (16
    // characters) as the widest, the help starts after 21 blanks.
    const std::string indent(2 + width + 3, ' ');
    std::string lines;
    for (const Option& option : options) {
        const std::string names = option_names(option);
        // The width is the maximum over these same names, so the unsigned subtraction cannot wrap;
        // "-j N, --jobs N" (14) gets 5 blanks.
        lines += "  " + names + std::string(width + 3 - names.size(), ' ');
        for (const char c : option.help) {
            lines += c;
            // Continuation lines start under the first one; the last line's feed is added after
            // the loop, so no indent trails it.
            if (c == '\n') lines += indent;
        }
        lines += '\n';
    }
    return lines;
}

}  // namespace

std::string usage_text() {
    // The batch form asks only for options with a value, which all its rows have; one without a
    // value would need a second call, as --check has. The conditional lines are literals joined to
    // their neighbours, so they take no plus sign.
    return "Usage: fluxcal\n"
           "       fluxcal" +
           bracketed(&Option::in_batch, true) +
           " DIR...\n"
           "       fluxcal --check" +
           bracketed(&Option::in_check, false) + bracketed(&Option::in_check, true) +
           " [DIR...]\n"
#ifdef FLUXCAL_PROVENANCE
           "       fluxcal --manifest FILE\n"
           "       fluxcal --verify FILE [-j N]\n"
#endif
           "       fluxcal --help | --version\n"
           "\n"
           "With no arguments, calibrates the spectrum that fluxcal.in in the current directory\n"
           "describes, as the manual page says.\n"
           "\n"
           "With directories, runs one calibration in each, exactly as 'fluxcal' with no "
           "arguments\n"
           "would run there; each run's standard output and error go to fluxcal.log in its "
           "directory.\n"
           "Standard output gets a line for each failed run (directory, status, the report's "
           "message)\n"
           "and a summary line. Options may stand anywhere; '--' ends them.\n"
           "\n" +
           option_lines() +
           "\n"
           "Exit status of a batch: 0 when every run ended with 0, else the largest status of\n"
           "the runs (128 + N for a run ended by signal N); 64 for a mistaken command line, which\n"
           "runs nothing; 130, 143 or 129 when SIGINT, SIGTERM or SIGHUP stopped it (the runs\n"
           "going on finish, a second signal is passed on to them). Exit status of --check: 0\n"
           "with nothing to say (notes never count), 1 with warnings, 2 when a run would fail.\n";
}

}  // namespace fluxcal::cli
