// SPDX-License-Identifier: BSD-3-Clause
// The names of a batch's directories, in memory shared with its workers. A process forked from
// another copies the table of its private memory: with the names there, every run a worker
// forks would cost time in the length of the list. A shared mapping is not copied.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fluxcal::batch {

class DirNames {
  public:
    explicit DirNames(const std::vector<std::string>& names);
    ~DirNames();
    DirNames(const DirNames&) = delete;
    DirNames& operator=(const DirNames&) = delete;

    // False, with errno set, when the system gave no memory.
    bool ready() const { return offsets_ != nullptr; }
    std::size_t size() const { return count_; }
    // The name, as given; a NUL byte follows it, so that its data() is a C string of it when it
    // holds none itself.
    std::string_view operator[](std::size_t index) const {
        return {text_ + offsets_[index], offsets_[index + 1] - offsets_[index] - 1};
    }

  private:
    std::size_t count_;
    std::size_t bytes_ = 0;
    std::size_t* offsets_ = nullptr;  // count_ + 1 of them: where each name begins, then the end
    const char* text_ = nullptr;
};

}  // namespace fluxcal::batch
