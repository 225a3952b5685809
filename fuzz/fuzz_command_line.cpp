// SPDX-License-Identifier: BSD-3-Clause
// The command line: argument vectors cut from the input at NUL bytes, parsed as the tool parses
// them. Nothing is run, read or written; only a batch's directory arguments are looked up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "in_process_run.h"

namespace {

using fluxcal::cli::Action;
using fluxcal::fuzzing::fail;

// Bounds the work for one input; bytes after the 64th argument are ignored.
constexpr std::size_t most_arguments = 64;

// Two NULs in a row give an empty argument, but a NUL at the very end gives none: "a", NUL, NUL,
// "b" becomes a, an empty text and b. No argument can hold a NUL, so c_str() later shows each one
// whole.
std::vector<std::string> arguments_of(std::string_view input) {
    std::vector<std::string> args;
    while (!input.empty() && args.size() < most_arguments) {
        const std::size_t end = input.find('\0');
        args.emplace_back(input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    return args;
}

// Builds the vector as main receives it: program name first, null pointer last, and a count that
// includes the name but not the null. The pointers borrow from args, which must stay unchanged
// during the call.
fluxcal::cli::Command parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"fluxcal"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    return fluxcal::cli::parse_command_line(static_cast<int>(args.size() + 1), argv.data());
}

// The loop variable is unsigned so that bytes from 0x80 up pass; as a signed char they would be
// negative and count as control bytes.
bool shown_on_one_line(std::string_view text) {
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// The command line's directories, in their order, among the arguments.
bool in_order_among(const std::vector<std::string>& dirs, const std::vector<std::string>& args) {
    // One pass suffices: next moves on only when the directory it points at turns up. For
    // directories a, b among --x, a, b it goes 0, 1, 2, while b, a stops at 1 and fails. No
    // directories at all always pass.
    std::size_t next = 0;
    for (const std::string& arg : args) {
        if (next < dirs.size() && dirs[next] == arg) ++next;
    }
    return next == dirs.size();
}

void check_usage_error(const fluxcal::cli::Command& command) {
    const std::string& line = command.usage_error;
    if (!line.starts_with("fluxcal: ") || !line.ends_with("; see 'fluxcal --help'"))
        fail("usage error line \"" + line + "\"");
    if (!shown_on_one_line(line)) fail("a usage error line holds a control byte");
}

bool has_manifest(const fluxcal::cli::Command& command) {
    return command.manifest.has_value();
}

void check_batch(const fluxcal::cli::Command& command, const std::vector<std::string>& args) {
    const fluxcal::batch::BatchRequest& batch = command.batch;
    if (batch.dirs.empty() && !batch.dirs_from) fail("a batch without directories or list");
    // Shard indexes count from zero: with a count of 4, 0 to 3 pass.
    if (batch.shard.count == 0 || batch.shard.index >= batch.shard.count)
        fail("shard out of range");
    if (batch.jobs > (1u << 20)) fail("more jobs than allowed");
    if (batch.rest_file && batch.rest_file->empty()) fail("an empty rest file name");
    for (const std::string& dir : batch.dirs) {
        // Looks the name up again in the file system, so the result depends on the working
        // directory, which must be the same as during the parse.
        if (!fluxcal::cli::is_directory(dir)) fail("\"" + dir + "\" taken as a directory");
    }
    if (!in_order_among(batch.dirs, args)) fail("directories not in the order given");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args =
        arguments_of(std::string_view(reinterpret_cast<const char*>(data), size));
    const fluxcal::cli::Command command = parse(args);
    // The bare run is the command without arguments, or with a manifest and nothing else.
    if (args.empty() && command.action != Action::bare_run) fail("no bare run without arguments");
    if (command.action == Action::bare_run && !args.empty() &&
        (!has_manifest(command) || !command.batch.dirs.empty()))
        fail("a bare run with arguments that are not a manifest's");
    // Parsing again shows whether the first call left state behind that changes the second; only
    // the action is compared.
    if (parse(args).action != command.action) fail("two parses of one line differ");
    switch (command.action) {
        case Action::usage_error:
            check_usage_error(command);
            break;
        case Action::batch:
            check_batch(command, args);
            break;
        case Action::check:
            // The argument must be spelled exactly so; a longer argument that merely starts with
            // it does not count.
            if (std::find(args.begin(), args.end(), "--check") == args.end())
                fail("a check asked for without --check");
            if (!in_order_among(command.batch.dirs, args))
                fail("the check's directories are not in the order given");
            break;
        case Action::verify:
            if (!command.batch.dirs.empty()) fail("a verification with directories");
            break;
        // These three carry no further condition; what a bare run must satisfy was tested before
        // the switch.
        case Action::bare_run:
        case Action::help:
        case Action::version:
            break;
    }
    return 0;
}
