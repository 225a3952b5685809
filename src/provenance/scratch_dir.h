// SPDX-License-Identifier: BSD-3-Clause
// A private scratch directory for one verification: made by mkdtemp under $TMPDIR (or /tmp),
// entered by nobody else, and removed with everything in it when it goes.
#pragma once

#include <optional>
#include <string>

#include "provenance/sha256.h"

namespace fluxcal::provenance {

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // False, with errno set, when no directory could be made.
    bool made() const { return descriptor_ >= 0; }
    const std::string& path() const { return path_; }
    int descriptor() const { return descriptor_; }

    // Copies the file `name` of the directory `from` to the same name here (making the
    // directories on its way), digesting the bytes it copies; empty with errno set when the
    // file cannot be read or the copy cannot be written.
    std::optional<FileDigest> copy_in(int from, const std::string& name);

    // Makes the directories on the way to `name` here, as a run writing it finds them.
    bool make_parents(const std::string& name);

  private:
    std::string path_;
    int descriptor_ = -1;
};

// Whether a name that a run opened stays inside its directory: relative, with no ".."
// component. Only such files can be copied to a scratch directory and written there.
bool stays_inside(const std::string& name);

}  // namespace fluxcal::provenance
