// SPDX-License-Identifier: BSD-3-Clause
// The two chains of extended operations behind every calibrated value, written once for any type
// with the extended format's operations: the run uses its Extended, the tests set the software
// type beside the x87 unit.
//
// What depends only on a segment of the curve or on the run is computed once, before the points:
// the same extended operation on the same operands gives the same bits wherever it is made, so
// the results are those of the chains evaluated in full for every point. Each divisor is made
// ready as E::Divisor (for a type that divides at one cost, the value itself).
#pragma once

namespace fluxcal {

// The scale values every calibrated value is multiplied or divided by. Five floats that read
// alike: every use names each of them (designated initializers), so that none takes another's
// place unseen.
struct CorrectionScales {
    float signal_min;
    float curve_scale;
    float sigma;
    float curve_factor;
    float divisor;
};

// The line through (x0, y0) and (x1, y1): its start, its rise y1 - y0 and its run x1 - x0, each
// rounded to the extended format. E::difference(a, b) is E{a} - E{b}.
template <class E>
struct CurveSegment {
    CurveSegment() = default;
    CurveSegment(float start_x, float end_x, float start_y, float end_y)
        : x0(start_x),
          y0(start_y),
          rise(E::difference(end_y, start_y)),
          run(E::difference(end_x, start_x)) {}

    float x0 = 0.0f;
    E y0;
    E rise;
    typename E::Divisor run{E{}};
};

// The line at w, in this order of operations, each rounded to the extended format; only the
// result is rounded to single precision.
template <class E>
float interpolation_chain(float w, const CurveSegment<E>& segment) {
    const E t1 = E::difference(w, segment.x0);
    const E t3 = t1 * segment.rise;
    const E t5 = t3 / segment.run;
    const E t6 = segment.y0 + t5;
    return round_to_single(t6);
}

template <class E>
float interpolation_chain(float w, float x0, float x1, float y0, float y1) {
    return interpolation_chain(w, CurveSegment<E>(x0, x1, y0, y1));
}

// The scales in the extended format, the two divisors made ready.
template <class E>
struct ExtendedScales {
    explicit ExtendedScales(const CorrectionScales& scales)
        : signal_min(scales.signal_min),
          curve_scale(scales.curve_scale),
          sigma(E{scales.sigma}),
          curve_factor(scales.curve_factor),
          divisor(E{scales.divisor}) {}

    float signal_min;
    E curve_scale;
    typename E::Divisor sigma;
    E curve_factor;
    typename E::Divisor divisor;
};

// (signal - signal_min) * response * curve_scale / sigma * curve_factor / divisor, strictly from
// left to right, each step rounded to the extended format.
template <class E>
float calibration_chain(const ExtendedScales<E>& scales, float signal, float response) {
    const E u1 = E::difference(signal, scales.signal_min);
    const E u2 = u1 * E{response};
    const E u3 = u2 * scales.curve_scale;
    const E u4 = u3 / scales.sigma;
    const E u5 = u4 * scales.curve_factor;
    const E u6 = u5 / scales.divisor;
    return round_to_single(u6);
}

template <class E>
float calibration_chain(const CorrectionScales& scales, float signal, float response) {
    return calibration_chain(ExtendedScales<E>(scales), signal, response);
}

}  // namespace fluxcal
