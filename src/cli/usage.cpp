// SPDX-License-Identifier: BSD-3-Clause
#include "cli/usage.h"

namespace fluxcal::cli {

const std::string_view usage_text =
    "Usage: fluxcal\n"
    "       fluxcal [-j N] [--shard K/N] [--dirs-from FILE] [--rest FILE] DIR...\n"
    "       fluxcal --check [DIR...]\n"
    "       fluxcal --help | --version\n"
    "\n"
    "With no arguments, calibrates the spectrum that fluxcal.in in the current directory\n"
    "describes, as the manual page says.\n"
    "\n"
    "With directories, runs one calibration in each, exactly as 'fluxcal' with no arguments\n"
    "would run there; each run's standard output and error go to fluxcal.log in its directory.\n"
    "Standard output gets a line for each failed run (directory, status, the report's message)\n"
    "and a summary line.\n"
    "\n"
    "  -j N, --jobs N     at most N runs at once (default: the processors available)\n"
    "  --shard K/N        keep only the directories at positions K, K+N, K+2N, ... of the\n"
    "                     whole list, counted from 0 (0 <= K < N)\n"
    "  --dirs-from FILE   further directories, one per line ('-': standard input)\n"
    "  --rest FILE        list the directories the batch left (not run, or killed by a\n"
    "                     signal passed on) in FILE, for --dirs-from\n"
    "  --check [DIR...]   check the input files of each DIR (default: .) without running\n"
    "  -h, --help         show this text\n"
    "  -V, --version      show the version\n"
    "\n"
    "Exit status of a batch: 0 when every run ended with 0, else the largest status of the\n"
    "runs (128 + N for a run ended by signal N); 64 for a mistaken command line, which runs\n"
    "nothing; 130, 143 or 129 when SIGINT, SIGTERM or SIGHUP stopped it (the runs going on\n"
    "finish, a second signal is passed on to them).\n";

}  // namespace fluxcal::cli
