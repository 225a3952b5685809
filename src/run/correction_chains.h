// The two chains of extended operations behind every calibrated value, written once for any type
// with the extended format's operations: the run uses its Extended, the tests set the software
// type beside the x87 unit.
#pragma once

namespace fluxcal {

// The scale values every calibrated value is multiplied or divided by.
struct CorrectionScales {
    float signal_min;
    float curve_scale;
    float sigma;
    float curve_factor;
    float divisor;
};

// The straight line through (x0, y0) and (x1, y1) at w, in this order of operations, each rounded
// to the extended format; only the result is rounded to single precision.
template <class E>
float interpolation_chain(float w, float x0, float x1, float y0, float y1) {
    const E t1 = E{w} - E{x0};
    const E t2 = E{y1} - E{y0};
    const E t3 = t1 * t2;
    const E t4 = E{x1} - E{x0};
    const E t5 = t3 / t4;
    const E t6 = E{y0} + t5;
    return round_to_single(t6);
}

// (signal - signal_min) * response * curve_scale / sigma * curve_factor / divisor, strictly from
// left to right, each step rounded to the extended format.
template <class E>
float calibration_chain(const CorrectionScales& scales, float signal, float response) {
    const E u1 = E{signal} - E{scales.signal_min};
    const E u2 = u1 * E{response};
    const E u3 = u2 * E{scales.curve_scale};
    const E u4 = u3 / E{scales.sigma};
    const E u5 = u4 * E{scales.curve_factor};
    const E u6 = u5 / E{scales.divisor};
    return round_to_single(u6);
}

}  // namespace fluxcal
