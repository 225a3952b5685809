// SPDX-License-Identifier: BSD-3-Clause
// fluxcal --verify: each line of a manifest checked against the files it names and run again.
#pragma once

#include <string>

namespace fluxcal::provenance {

// The statuses of a verification: every line verified; some line did not (its inputs changed
// or went missing, an output or the status differs, the line is no record); the manifest
// could not be read at all.
inline constexpr int status_verified = 0;
inline constexpr int status_not_verified = 1;
inline constexpr int status_manifest_unreadable = 66;

// The verdict on one manifest line, the text after the directory's name: "verified", or what
// kept it from being so ("input changed: 'star.dat'", "differs: 'star_cal.dat' (made again)",
// "missing: 'star.dat'", joined by "; "); `verified` says which.
struct Verdict {
    bool verified = false;
    std::string text;
};

// Verifies one line (without its line feed). Reads the recorded directory only: the inputs are
// copied to a private scratch directory and the run made there, which is removed afterwards.
Verdict verify_line(const std::string& line);

// Verifies every line of the manifest, at most `jobs` at once, and writes one line per manifest
// line on standard output, in the manifest's order: the directory quoted, then the verdict.
int verify_manifest(const std::string& path, unsigned jobs);

}  // namespace fluxcal::provenance
