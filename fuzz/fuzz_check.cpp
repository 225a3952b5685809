// SPDX-License-Identifier: BSD-3-Clause
// fluxcal --check over three fuzzed input files, cut from the input as the whole-run target cuts
// them (the control file's slashes become underscores, so every name stays in the scratch
// directory). The check must write and create nothing, and its verdict must be the run's: the
// run then made in the same directory fails at the statement and with the message the check
// named, or goes through when the check saw nothing that stops it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "check/input_check.h"
#include "files/run_place.h"
#include "in_process_run.h"
#include "run/correction_run.h"

namespace {

using fluxcal::fuzzing::fail;

// Every file of the directory with its content.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) fail("opendir scratch");
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            files[name] = fluxcal::fuzzing::read_scratch_file(dir + "/" + name);
    }
    closedir(listing);
    return files;
}

struct CheckOutcome {
    int status;
    std::string text;
};

// The check's findings, taken from its standard output.
CheckOutcome check(const std::string& dir) {
    static const int findings = memfd_create("check-out", 0);
    static const int original = dup(1);
    if (findings < 0 || original < 0 || dup2(findings, 1) < 0) fail("capture the check's output");
    const int status = fluxcal::check::check_inputs({dir}, {});
    if (dup2(original, 1) < 0) fail("restore standard output");
    std::string text;
    char block[4096];
    for (ssize_t got;
         (got = pread(findings, block, sizeof block, static_cast<off_t>(text.size()))) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    // Emptied and rewound: descriptor 1 shares the offset, which would otherwise grow with every
    // check and make each write reach further into a sparse file.
    if (ftruncate(findings, 0) != 0 || lseek(findings, 0, SEEK_SET) != 0) fail("reset capture");
    return {status, text};
}

// The statement and message of the first step the check says the run fails at: its result line
// names the step, and the finding of that step gives the message. 0 when it names none.
struct Verdict {
    int statement = 0;
    std::string message;
    bool unknown = false;  // the check could not read every input
};

Verdict verdict_of(const std::string& text) {
    Verdict verdict;
    const std::string result_head = "\nResult: the run would fail at ";
    const std::size_t result = text.find(result_head);
    if (text.find("\nResult: the check could not read every input") != std::string::npos)
        verdict.unknown = true;
    if (result == std::string::npos) return verdict;
    const std::size_t step_start = result + result_head.size();
    const std::string step = text.substr(step_start, text.find(".\n", step_start) - step_start);
    verdict.statement = std::atoi(step.c_str() + std::string_view("statement ").size());
    const std::string finding = "  the run would fail at " + step + ": ";
    const std::size_t line = text.find(finding);
    if (line == std::string::npos) fail("the result names a step no finding gives:\n" + text);
    const std::size_t start = line + finding.size();
    verdict.message = text.substr(start, text.find('\n', start) - start);
    return verdict;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = fluxcal::fuzzing::write_run_inputs(
        std::string_view(reinterpret_cast<const char*>(data), size));

    static const int scratch = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (scratch < 0) fail("cannot open the scratch directory");
    const auto before = snapshot(dir);
    const CheckOutcome checked = check(dir);
    if (snapshot(dir) != before) fail("the check changed its directory");
    if (checked.status < 0 || checked.status > 2)
        fail("check status " + std::to_string(checked.status));
    const Verdict verdict = verdict_of(checked.text);
    if ((verdict.statement != 0 || verdict.unknown) != (checked.status == 2))
        fail("a status 2 that names no failure, or the reverse:\n" + checked.text);

    // The run takes its names in the scratch directory, as a bare run started there does.
    const fluxcal::fuzzing::RunOutcome run = fluxcal::fuzzing::run_in_process([] {
        const fluxcal::RunPlaceScope place({.directory = scratch});
        fluxcal::run_correction();
    });
    fluxcal::fuzzing::empty_scratch_directory();

    if (verdict.unknown) return 0;
    if (verdict.statement == 0) {
        if (run.status != 0)
            fail("the check saw nothing that stops the run, which failed:\n" + run.err + "\n" +
                 checked.text);
        return 0;
    }
    const std::string locus = "At line " + std::to_string(verdict.statement) + " of file fluxcal";
    if (run.status != 2 || !run.err.starts_with(locus))
        fail("the check said " + locus + ", the run ended with " + std::to_string(run.status) +
             ":\n" + run.err + "\n" + checked.text);
    if (fluxcal::fuzzing::report_message(run.err) != verdict.message)
        fail("the check's message differs from the run's:\n" + run.err + "\n" + checked.text);
    return 0;
}
