// SPDX-License-Identifier: BSD-3-Clause
// The list of the directories a batch left (--rest), one per line as --dirs-from reads them, so
// that a batch given the file does what this one left. It is written whole before the first run
// and replaced as the batch ends, each time by a file written beside it and renamed into its
// place: whenever the batch is ended, even by SIGKILL, the file holds every directory not known
// to have succeeded.
#pragma once

#include <string>

#include "batch/board.h"
#include "batch/dir_names.h"

namespace fluxcal::batch {

class RestList {
  public:
    explicit RestList(std::string path) : path_(std::move(path)) {}

    // The whole list, before any run starts, so that a batch whose list cannot be kept runs
    // nothing. False after a line on standard error.
    bool start(const DirNames& names);

    // What the batch left: the directories not run and those whose runs were killed with the
    // batch's signal or its process. 0, or the status of a list that does not hold them all.
    int finish(const DirNames& names, const RunBoard& board);

  private:
    bool replace_with(const std::string& text);
    void complain(const char* what, const char* reason) const;

    std::string path_;
};

}  // namespace fluxcal::batch
