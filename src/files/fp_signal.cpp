// SPDX-License-Identifier: BSD-3-Clause
#include "files/fp_signal.h"

#include <csignal>
#include <cstring>

#include "files/number_text.h"
#include "files/run_error.h"

namespace fluxcal {

namespace {

// The detail codes by their names: their numbers are the system's own.
std::string_view named_detail(int code) {
    // The views refer to string literals and so outlive the call. The empty view marks a code
    // without a name, which fp_signal_line tests for.
    switch (code) {
        case FPE_INTDIV:
            return "Integer division by zero";
        case FPE_INTOVF:
            return "Integer overflow";
        case FPE_FLTDIV:
            return "Division by zero";
        case FPE_FLTOVF:
            return "Overflow";
        case FPE_FLTUND:
            return "Underflow";
        case FPE_FLTRES:
            return "Inexact result";
        case FPE_FLTINV:
            return "Invalid operation";
        case FPE_FLTSUB:
            return "Subscript out of range";
        default:
            return {};
    }
}

// Nothing checks the room left in the 64 characters, so the caller's texts must fit. The longest
// line is 26 characters of prefix, 20 for the unknown text, 8 hexadecimal digits and the line
// feed, 55 in all. No terminating null is added; length alone marks the end.
void append(FpSignalLine& line, std::string_view text) {
    std::memcpy(line.text + line.length, text.data(), text.size());
    line.length += text.size();
}

}  // namespace

FpSignalLine fp_signal_line(int code) {
    FpSignalLine line{};
    append(line, "Floating point exception: ");
    const std::string_view detail = named_detail(code);
    if (detail.empty()) {
        append(line, "Unknown exception 0x");
        // As unsigned, a negative code shows its two's complement bits: -6 becomes FFFFFFFA, the
        // full 8 digits.
        append(line, upper_hex_text(static_cast<std::uint32_t>(code)).view());
    } else {
        append(line, detail);
    }
    append(line, "\n");
    return line;
}

namespace {

extern "C" void on_fp_signal(int, siginfo_t* info, void*) {
    report_fp_signal(info->si_code);
}

void set_default(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

void set_signal_dispositions() {
    struct sigaction action {};
    action.sa_sigaction = on_fp_signal;
    action.sa_flags = SA_SIGINFO;  // without SA_NODEFER the signal is blocked while it runs
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
    // An ignored signal stays ignored across exec, so the defaults are set explicitly rather than
    // inherited from the parent process.
    for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGALRM})
        set_default(signal_number);
}

}  // namespace fluxcal
