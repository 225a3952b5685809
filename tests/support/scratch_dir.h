// SPDX-License-Identifier: BSD-3-Clause
// A scratch directory for one test, open to the unprivileged user, removed afterwards.
#pragma once

#include <sys/types.h>

#include <string>

namespace fluxcal::testing {

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string read_file(const std::string& path);
// Writes the file and gives it the mode; under root the unprivileged user becomes its owner.
void write_file(const std::string& path, const std::string& content, mode_t mode = 0644);
bool file_exists(const std::string& path);
mode_t file_mode(const std::string& path);
off_t file_size(const std::string& path);

}  // namespace fluxcal::testing
