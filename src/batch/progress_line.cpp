// SPDX-License-Identifier: BSD-3-Clause
#include "batch/progress_line.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "files/report_output.h"

namespace fluxcal::batch {

// Builds the progress text from the counts and the elapsed time and keeps it on one line of
// standard error. The monotonic clock serves both the rate and the limit on redraws, so setting
// the system's time disturbs neither. show() and clear() share the length of the text last drawn:
// show() pads a shorter text with it, and clear() blanks that many columns.
std::int64_t monotonic_nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

namespace {

// Hours, minutes and seconds, rounded up so that the last second still shows as one.
std::string duration_text(double seconds) {
    // The comparison adds one when the cast dropped a fraction: 59.2 becomes 60 and shows as
    // 0:01:00, while 59.0 stays 59.
    const auto whole =
        static_cast<long long>(seconds) + (seconds > static_cast<long long>(seconds));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

}  // namespace

std::string progress_text(std::size_t done, std::size_t total, std::size_t failed,
                          double elapsed_seconds) {
    char counts[96];
    std::snprintf(counts, sizeof counts, "%zu/%zu done, %zu failed", done, total, failed);
    std::string text = counts;
    // Without a finished run or elapsed time there is no rate to divide by, so the counts stand
    // alone.
    if (done == 0 || elapsed_seconds <= 0) return text;
    const double rate = done / elapsed_seconds;
    char speed[48];
    std::snprintf(speed, sizeof speed, ", %.1f runs/s, ", rate);
    // With 20 of 100 done in 10 seconds the rate is 2.0 runs/s, and 80 / 2 gives "0:00:40 left".
    // The counts are unsigned, so `done` must not exceed `total`.
    return text + speed + duration_text((total - done) / rate) + " left";
}

ProgressLine::ProgressLine(std::size_t total)
    : total_(total), enabled_(isatty(2) == 1), start_ns_(monotonic_nanoseconds()) {}

void ProgressLine::show(std::size_t done, std::size_t failed) {
    if (!enabled_) return;
    const std::int64_t now = monotonic_nanoseconds();
    // A zero means that no line stands drawn, and the first call draws without waiting.
    if (drawn_ns_ != 0 && now - drawn_ns_ < redraw_interval_ns) return;
    drawn_ns_ = now;
    const std::string text = progress_text(done, total_, failed, (now - start_ns_) / 1e9);
    // Blanks cover what a longer line drawn before left behind.
    const std::size_t padding = shown_length_ > text.size() ? shown_length_ - text.size() : 0;
    std::string line(1, '\r');
    line.append(text).append(padding, ' ');
    write_text(2, line);
    shown_length_ = text.size();
}

void ProgressLine::clear() {
    if (!enabled_ || shown_length_ == 0) return;
    // The two extra characters are the carriage returns: one before the blanks, one after them to
    // bring the cursor back.
    std::string blank(shown_length_ + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    write_text(2, blank);
    shown_length_ = 0;
    // Lets the next show() redraw at once instead of waiting out the interval.
    drawn_ns_ = 0;
}

}  // namespace fluxcal::batch
