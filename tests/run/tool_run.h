// SPDX-License-Identifier: BSD-3-Clause
// Runs the built fluxcal in a scratch directory of its own, with the input files a case writes.
#pragma once

#include <string>

#include "support/child.h"
#include "support/scratch_dir.h"

namespace fluxcal::testing {

class ToolRun {
  public:
    void write(const std::string& name, const std::string& content) {
        write_file(dir_.file(name), content);
    }
    std::string read(const std::string& name) const { return read_file(dir_.file(name)); }
    bool exists(const std::string& name) const { return file_exists(dir_.file(name)); }
    const ScratchDir& dir() const { return dir_; }

    // Runs the tool with no arguments; its standard output and error are captured.
    ChildOutcome run(const ChildSetup& extra = {}) const;

  private:
    ScratchDir dir_;
};

// A control file of the five records.
std::string control_file(const std::string& curve, const std::string& spectrum,
                         const std::string& sigma, const std::string& output,
                         const std::string& divisor);

// A response curve of 67 grid points 400, 405, ..., 730, with the response 1 + (i-1)/4 at
// grid point i, and the given scale values on record 1.
std::string stepped_curve(const std::string& curve_scale, const std::string& curve_factor);

// The header record of a spectrum, with the given count and fixed header words.
std::string spectrum_header(int point_count);

}  // namespace fluxcal::testing
