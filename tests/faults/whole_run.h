// SPDX-License-Identifier: BSD-3-Clause
// Whole runs of the bundled example with faults planted in the frame's file system calls, and
// the rules every outcome must keep: a failure of a call that loses data ends the run with
// status 2 and the system's text; an interruption or a short transfer changes no byte of any
// output; no input is changed, no output holds anything but what the run wrote, and a file
// the run had finished is complete.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "faults/fault_shim.h"
#include "files/run_start.h"
#include "run/correction_run.h"
#include "support/child.h"
#include "support/scratch_dir.h"

namespace fluxcal::testing {

inline const std::string example_dir = FLUXCAL_TEST_DATA "/../../examples/";
inline const std::string expected_dir = FLUXCAL_TEST_DATA "/example-run/";
inline const char* const input_names[] = {"fluxcal.in", "response.dat", "star.dat"};

// The files of the bundled example and its independently computed outputs.
struct Example {
    std::map<std::string, std::string> inputs;
    std::string calibrated = read_file(expected_dir + "star_cal.dat");
    std::string extrema = read_file(expected_dir + "minimum.out");
    std::string terminal = read_file(expected_dir + "terminal.out");
    Example() {
        for (const char* name : input_names)
            inputs[name] = read_file(example_dir + name);
    }
};

struct CaseResult {
    ChildOutcome outcome;
    std::map<std::string, std::string> files;  // every file of the directory afterwards
    bool injected = false;
    bool on_written = false;
};

inline CaseResult run_with(const Example& example, const FaultPlan& plan) {
    ScratchDir dir;
    for (const auto& [name, text] : example.inputs)
        write_file(dir.file(name), text);
    arm(plan);
    CaseResult result;
    result.outcome = run_child(
        [] {
            start_run();
            run_correction();
        },
        {.directory = dir.path()});
    result.injected = shim_state().injected;
    result.on_written = shim_state().injected_on_written;
    for (const char* name :
         {"fluxcal.in", "response.dat", "star.dat", "star_cal.dat", "minimum.out"}) {
        if (file_exists(dir.file(name))) result.files[name] = read_file(dir.file(name));
    }
    return result;
}

inline bool is_prefix(const std::string& text, const std::string& of) {
    return of.compare(0, text.size(), text) == 0 && text.size() <= of.size();
}

// The statement number of the report's locus line, or 0 when there is none.
inline int failing_statement(const std::string& report_text) {
    int statement = 0;
    return std::sscanf(report_text.c_str(), "At line %d of file fluxcal", &statement) == 1
               ? statement
               : 0;
}

// The faults a call can meet: a short transfer only where bytes move.
inline std::vector<Fault> faults_of(FileCall call) {
    std::vector<Fault> faults = {Fault::no_space, Fault::io_error, Fault::interrupted};
    if (call == FileCall::read || call == FileCall::write) faults.push_back(Fault::short_transfer);
    return faults;
}

// Checks one case against the rules and gives its table row.
inline std::string check_case(const Example& example, const FaultPlan& plan, const CaseResult& r) {
    const std::string where =
        std::string(call_name(plan.call)) + " " + std::string(fault_name(plan.fault)) +
        " k=" + (plan.k == every_call ? std::string("every") : std::to_string(plan.k));
    EXPECT_TRUE(r.injected) << where;
    EXPECT_EQ(r.outcome.signal, 0) << where;
    for (const char* name : input_names)
        EXPECT_EQ(r.files.at(name), example.inputs.at(name)) << where << ": " << name;
    const auto file = [&](const char* name) {
        const auto found = r.files.find(name);
        return found == r.files.end() ? std::string() : found->second;
    };
    const int status = r.outcome.exit_status;
    // A failing stat or fstat only makes the open look at less; the example's files are regular,
    // so the outcome is the same.
    const bool looks_only = plan.call == FileCall::fstat || plan.call == FileCall::stat;
    // A failing access check makes the open choose a narrower access mode: the run goes through,
    // or the unit refuses its first read or write with the mode's message.
    const bool narrows_mode = plan.call == FileCall::access && plan.fault != Fault::interrupted;
    const bool loses_data = plan.fault != Fault::interrupted &&
                            plan.fault != Fault::short_transfer && !looks_only && !narrows_mode &&
                            !(plan.call == FileCall::close && !r.on_written);
    std::string row = where + " status=" + std::to_string(status);
    if (narrows_mode && status != 0) {
        EXPECT_EQ(status, 2) << where;
        const std::string_view message =
            std::string_view(r.outcome.err)
                .substr(std::min(r.outcome.err.rfind('\n', r.outcome.err.size() - 2) + 1,
                                 r.outcome.err.size()));
        EXPECT_TRUE(message == "Zelkor runtime error: Cannot read from file opened for WRITE\n" ||
                    message == "Zelkor runtime error: Cannot write to file opened for READ\n")
            << where << "\n"
            << r.outcome.err;
        EXPECT_TRUE(is_prefix(file("star_cal.dat"), example.calibrated)) << where;
        EXPECT_TRUE(is_prefix(file("minimum.out"), example.extrema)) << where;
        return row + " line=" + std::to_string(failing_statement(r.outcome.err)) + " " +
               std::string(message.substr(0, message.size() - 1));
    }
    if (!loses_data) {
        EXPECT_EQ(status, 0) << where << "\n" << r.outcome.err;
        EXPECT_EQ(r.outcome.err, "") << where;
        EXPECT_EQ(r.outcome.out, example.terminal) << where;
        EXPECT_EQ(file("star_cal.dat"), example.calibrated) << where;
        EXPECT_EQ(file("minimum.out"), example.extrema) << where;
        return row + " outputs=identical";
    }
    EXPECT_EQ(status, 2) << where;
    const int statement = failing_statement(r.outcome.err);
    EXPECT_NE(statement, 0) << where << "\n" << r.outcome.err;
    const std::string message =
        std::string("Zelkor runtime error: ") + std::strerror(fault_error(plan.fault)) + "\n";
    EXPECT_TRUE(
        r.outcome.err.size() >= message.size() &&
        r.outcome.err.compare(r.outcome.err.size() - message.size(), message.size(), message) == 0)
        << where << "\n"
        << r.outcome.err;
    EXPECT_EQ(std::count(r.outcome.err.begin(), r.outcome.err.end(), '\n'), 3) << where;
    // What was written is never damaged: a file is what the run wrote up to some point, and
    // complete once its close step has passed.
    EXPECT_TRUE(is_prefix(file("star_cal.dat"), example.calibrated)) << where;
    EXPECT_TRUE(is_prefix(file("minimum.out"), example.extrema)) << where;
    EXPECT_TRUE(is_prefix(r.outcome.out, example.terminal)) << where;
    if (statement > 94) {
        EXPECT_EQ(file("star_cal.dat"), example.calibrated) << where;
    }
    if (statement > 97) {
        EXPECT_EQ(file("minimum.out"), example.extrema) << where;
    }
    const auto state = [](const std::string& text, const std::string& whole) {
        return text.empty() ? "empty" : text == whole ? "complete" : "partial";
    };
    return row + " line=" + std::to_string(statement) + " message=\"" +
           std::strerror(fault_error(plan.fault)) +
           "\" star_cal.dat=" + state(file("star_cal.dat"), example.calibrated) +
           " minimum.out=" + state(file("minimum.out"), example.extrema) +
           " stdout=" + state(r.outcome.out, example.terminal);
}

// Every fault of the list at every k of every call kind, each in a run of its own; the counts
// of k come from a run with the background fault alone. Writes one table row per case.
inline int sweep(const Example& example, Fault background, const std::vector<Fault>& faults,
                 std::ostream& table) {
    shim_state();  // mapped before the first fork
    const CaseResult clean = run_with(example, {.background = background});
    EXPECT_EQ(clean.outcome.exit_status, 0) << clean.outcome.err;
    EXPECT_EQ(clean.files.at("star_cal.dat"), example.calibrated);
    const auto counts = shim_state().calls;
    table << "# call fault k: status and outcome; background " << fault_name(background)
          << "; calls of a run with it alone:";
    for (std::size_t c = 0; c < file_call_count; ++c)
        table << " " << call_name(static_cast<FileCall>(c)) << "=" << counts[c];
    table << "\n";
    int cases = 0;
    for (std::size_t c = 0; c < file_call_count; ++c) {
        const auto call = static_cast<FileCall>(c);
        if (made_by_every_run(call)) {
            EXPECT_GT(counts[c], 0) << call_name(call) << " is never made by a run";
        }
        if (counts[c] == 0) continue;
        for (Fault fault : faults) {
            if (fault == Fault::short_transfer && call != FileCall::read &&
                call != FileCall::write) {
                continue;  // only where bytes move
            }
            // Interruptions and short transfers also meet every call of the kind at once.
            const bool also_every = fault == Fault::interrupted || fault == Fault::short_transfer;
            for (int k = also_every ? every_call : 1; k <= counts[c]; ++k) {
                const FaultPlan plan{
                    .call = call, .fault = fault, .k = k, .background = background};
                table << check_case(example, plan, run_with(example, plan)) << "\n";
                ++cases;
            }
        }
    }
    return cases;
}

}  // namespace fluxcal::testing
