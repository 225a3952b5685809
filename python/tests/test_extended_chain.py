# SPDX-License-Identifier: BSD-3-Clause
"""The calibrated values against the chain of operations evaluated independently on the x87
unit (numpy's longdouble, 64-bit significand on x86-64) on random points, and on a point worked
by hand whose value float64 arithmetic gets wrong."""

import platform

import numpy as np
import pytest

import fluxcal
from conftest import GRID, bits

pytestmark = pytest.mark.skipif(
    platform.machine() != "x86_64" or np.finfo(np.longdouble).nmant != 63,
    reason="needs numpy's longdouble to be the x87 extended format")


def chain(w, s, curve_wavelength, curve_response, signal_min, scale, sigma, factor, divisor,
          kind):
    """The interpolation and the calibration, each operation in the given type from float32
    operands; only the response and the result rounded to float32."""
    e = lambda x: np.asarray(x, dtype=np.float32).astype(kind)  # noqa: E731
    q = (e(w) - e(400.0)) / e(5.0)
    i = np.trunc(q).astype(np.int64)  # the index from 0: grid point i + 1
    x0, x1 = e(curve_wavelength[i]), e(curve_wavelength[i + 1])
    y0, y1 = e(curve_response[i]), e(curve_response[i + 1])
    response = (y0 + ((e(w) - x0) * (y1 - y0)) / (x1 - x0)).astype(np.float32)
    value = (e(s) - e(signal_min)) * e(response)
    value = value * e(scale) / e(sigma) * e(factor) / e(divisor)
    return value.astype(np.float32)


def test_calibrated_values_are_the_extended_chains():
    rng = np.random.default_rng(1987)
    count = 200_000
    wavelength = np.sort(rng.uniform(400.001, 729.99, count).astype(np.float32))
    wavelength = np.concatenate([[np.float32(390)], wavelength, [np.float32(735)]])
    signal = rng.uniform(0.0, 60000.0, count + 2).astype(np.float32)
    curve_wavelength = np.array(GRID, dtype=np.float32)
    curve_response = rng.uniform(0.1, 3.0, 67).astype(np.float32)
    scale, factor, sigma, divisor = (np.float32(v) for v in (2.7, 1.3, 1.1, 997.0))
    curve = fluxcal.Curve(curve_response[0], scale, factor, curve_wavelength, curve_response)

    result = fluxcal.calibrate(wavelength=wavelength, signal=signal, curve=curve, sigma=sigma,
                               divisor=divisor)
    assert (result.window_start, result.window_end) == (2, count + 1)
    window = slice(result.window_start - 1, result.window_end - 1)
    window_w, window_s = wavelength[window], signal[window]
    args = (curve_wavelength, curve_response, result.signal_min, scale, sigma, factor, divisor)
    extended = chain(window_w, window_s, *args, np.longdouble)
    assert np.array_equal(bits(result.calibrated_value), bits(extended))


def test_a_value_that_float64_rounds_twice():
    # signal_min is 2^-60 (point 4), the response 1.5 everywhere, the scales 1. Point 3's
    # (1 + 2^-23 - 2^-60) * 1.5 lies 1.5 * 2^-60 below the midpoint 1.5 + 1.5 * 2^-23 of two
    # float32 values, and the 80-bit format holds it exactly: it rounds down to 1.5 + 2^-23
    # (0x3FC00001). In float64 the difference rounds to 1 + 2^-23, the product is the midpoint
    # itself, and ties to even give 1.5 + 2^-22 (0x3FC00002).
    curve = fluxcal.Curve(np.float32(1.5), np.float32(1), np.float32(1),
                          np.array(GRID, dtype=np.float32), np.full(67, 1.5, dtype=np.float32))
    result = fluxcal.calibrate(wavelength=[401, 402, 403, 404, 740],
                               signal=np.array([0, 0, 1 + 2.0**-23, 2.0**-60, 0.5],
                                               dtype=np.float32),
                               curve=curve, sigma=1, divisor=1)
    assert result.signal_min == np.float32(2.0**-60)
    assert bits(result.calibrated_value[1:2]).tolist() == [0x3FC00001]
