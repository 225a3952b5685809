// SPDX-License-Identifier: BSD-3-Clause
// What a build of fluxcal is: the facts that make a result citable and reproducible to the
// build that made it. The tool's --version prints them; the Python package reports the same.
#pragma once

#include <string>
#include <string_view>

namespace fluxcal {

struct BuildInfo {
    std::string_view version;   // the release, "1.0.0"
    std::string_view commit;    // full hash of the commit built from; "unknown" outside git
    bool dirty;                 // tracked files differed from that commit when it was built
    std::string_view extended;  // what computes the 80-bit format: "x87" or "software"
    std::string_view compiler;  // the compiler and its version, "GCC 12.2.0", "Clang 14.0.6"
    std::string_view licence;   // SPDX identifier of the licence, "BSD-3-Clause"
};

BuildInfo build_info();

// The commit as printed: the hash, with "-dirty" when the tree had changes.
std::string commit_text(const BuildInfo& info);

// The --version text, GNU style: "fluxcal VERSION (commit HASH[-dirty])" (the line to cite),
// the arithmetic and the compiler, then the copyright, the licence and the warranty lines.
std::string version_text(const BuildInfo& info);

}  // namespace fluxcal
