// SPDX-License-Identifier: BSD-3-Clause
// The progress line of a batch on a terminal: standard error, redrawn in place a few times a
// second. Off a terminal nothing is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fluxcal::batch {

// Nanoseconds on the monotonic clock.
std::int64_t monotonic_nanoseconds();

// "done/total done, F failed, R runs/s, T left", from the counts and the seconds elapsed.
std::string progress_text(std::size_t done, std::size_t total, std::size_t failed,
                          double elapsed_seconds);

class ProgressLine {
  public:
    explicit ProgressLine(std::size_t total);
    bool enabled() const { return enabled_; }
    // Redraws the line unless it was drawn less than the redraw interval ago.
    void show(std::size_t done, std::size_t failed);
    // Blanks the line, so that other output starts at the line's beginning.
    void clear();

    static constexpr std::int64_t redraw_interval_ns = 250'000'000;

  private:
    std::size_t total_;
    bool enabled_;
    std::int64_t start_ns_;
    std::int64_t drawn_ns_ = 0;
    std::size_t shown_length_ = 0;
};

}  // namespace fluxcal::batch
