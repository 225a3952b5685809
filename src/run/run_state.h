// SPDX-License-Identifier: BSD-3-Clause
// The quantities of one correction run. Every stored real is single precision; counts are
// default integers. An item no read step assigns holds zero, or blanks for text.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "files/run_error.h"
#include "textin/fixed_text.h"

namespace fluxcal {

using FileName = FixedText<45>;

struct ControlSettings {
    FileName response_file_name;
    FileName spectrum_file_name;
    float sigma = 0.0f;
    FileName output_file_name;
    float divisor = 0.0f;
};

// The grid is taken as 67 points 5.0 apart from window_low.
inline constexpr int curve_points = 67;
inline constexpr float window_low = 400.0f;
inline constexpr float window_high = 730.0f;

struct ResponseCurve {
    float first_response = 0.0f;
    float curve_scale = 0.0f;
    float curve_factor = 0.0f;
    float curve_wavelength[curve_points + 1] = {};  // indexed from 1
    float curve_response[curve_points + 1] = {};
};

struct SpectrumHeader {
    std::int32_t point_count = 0;
    FixedText<9> header_text_1;
    FixedText<9> header_text_2;
    FixedText<3> label_1;
    float value_1 = 0.0f;
    FixedText<3> label_2;
    float value_2 = 0.0f;
    FixedText<3> label_3;
    float value_3 = 0.0f;
    FixedText<20> header_text_3;
};

// The points as read, numbered from 1, each wavelength beside its signal in one block. Storage
// grows only as points are actually read, so a header that claims more points than the file
// holds costs nothing. The block grows by realloc, which can move a large block by remapping its
// pages instead of copying them: growing it then never holds the points twice.
class SpectrumPoints {
  public:
    SpectrumPoints() = default;
    SpectrumPoints(const SpectrumPoints&) = delete;
    SpectrumPoints& operator=(const SpectrumPoints&) = delete;
    ~SpectrumPoints() { std::free(points_); }

    void add(float wavelength, float signal) {
        if (count_ == capacity_) grow();
        points_[count_++] = {wavelength, signal};
    }
    float wavelength(std::int32_t j) const {
        return points_[static_cast<std::size_t>(j - 1)].wavelength;
    }
    float signal(std::int32_t j) const { return points_[static_cast<std::size_t>(j - 1)].signal; }

  private:
    struct Point {
        float wavelength;
        float signal;
    };
    static constexpr std::size_t first_capacity = 4096;

    // Twice the room; a refusal is the out-of-memory report.
    void grow() {
        const std::size_t capacity = capacity_ == 0 ? first_capacity : 2 * capacity_;
        void* grown = std::realloc(points_, capacity * sizeof(Point));
        if (grown == nullptr) report_out_of_memory();
        points_ = static_cast<Point*>(grown);
        capacity_ = capacity;
    }

    Point* points_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

struct ScanResults {
    float signal_min = 65536.0f;
    float signal_max = 0.0f;
    std::int32_t window_start = 1;
    std::int32_t window_end = 0;  // one past the last window point
};

struct Spectrum {
    SpectrumHeader header;
    SpectrumPoints points;
    ScanResults scan;
};

}  // namespace fluxcal
