# SPDX-License-Identifier: BSD-3-Clause
"""Many spectra on one grid: every row of calibrate_many is calibrate of that row alone, in
bits, whatever the row holds; the work leaves the interpreter free."""

import threading
import time

import numpy as np
import pytest

import fluxcal
from conftest import GRID, bits

RESPONSES = np.array([0.38 + 0.01 * i for i in range(67)], dtype=np.float32)
CURVE = fluxcal.Curve(np.float32(1), np.float32(2.5), np.float32(1.2),
                      np.array(GRID, dtype=np.float32), RESPONSES)
SWITCH = fluxcal.Curve(np.float32(1), np.float32(-1), np.float32(1.2),
                       np.array(GRID, dtype=np.float32), RESPONSES)
RISING = np.arange(380, 760, 0.5, dtype=np.float32)


def rows_with_specials(count, points, rng):
    """Rows of ordinary signals, then rows each with a kind of value the scan or the chain
    treats apart: NaN, infinities, negatives, subnormals, points 1 and 2 beyond all others, all
    zero, 65536 and more."""
    signal = rng.uniform(0, 60000, (count, points)).astype(np.float32)
    specials = np.array([np.nan, np.inf, -np.inf, 1e-45, -0.0], dtype=np.float32)
    k = min(points, specials.size)
    signal[1, points - k:] = specials[:k]
    signal[2, :2] = [-1e30, 1e30]
    signal[3] = 0
    signal[4, points // 2:] = 70000
    signal[5, ::3] = -5
    return signal


def assert_rows_are_calibrate(wavelength, signal, curve, sigma, divisor):
    many = fluxcal.calibrate_many(wavelength, signal, curve, sigma, divisor)
    for i, row in enumerate(signal):
        alone = fluxcal.calibrate(wavelength=wavelength, signal=row, curve=curve, sigma=sigma,
                                  divisor=divisor)
        got = many.row(i)
        assert np.array_equal(bits(got.calibrated_value), bits(alone.calibrated_value)), i
        assert np.array_equal(bits(got.wavelength), bits(alone.wavelength))
        assert (got.window_start, got.window_end, got.extrema_low, got.extrema_high) == (
            alone.window_start, alone.window_end, alone.extrema_low, alone.extrema_high)
        assert bits(got.signal_min) == bits(alone.signal_min)
        assert bits(got.signal_max) == bits(alone.signal_max)
        assert (bits(got.curve_scale), bits(got.sigma)) == (bits(alone.curve_scale),
                                                            bits(alone.sigma))
    return many


# name: (wavelength, curve, sigma, divisor)
GRIDS = {
    "rising": (RISING, CURVE, np.float32(1.5), np.float32(1000)),
    "switch value": (RISING, SWITCH, np.float32(3.7), np.float32(7)),
    "decreasing": (RISING[::-1].copy(), CURVE, np.float32(1.5), np.float32(1000)),
    "sigma zero": (RISING, CURVE, np.float32(0), np.float32(1000)),
    "nothing above 400": (np.arange(300, 350, dtype=np.float32), CURVE, np.float32(1.5),
                          np.float32(1000)),
    "two points": (np.array([401, 402], dtype=np.float32), CURVE, np.float32(1), np.float32(1)),
}


@pytest.mark.parametrize("name", GRIDS)
def test_every_row_is_calibrate_of_that_row(name):
    wavelength, curve, sigma, divisor = GRIDS[name]
    signal = rows_with_specials(8, wavelength.size, np.random.default_rng(7))
    assert_rows_are_calibrate(wavelength, signal, curve, sigma, divisor)


def test_a_hundred_thousand_rows_of_a_cube():
    # A cube of 250 x 400 spaxels, flattened; each row's values against calibrate of the row,
    # for a sample of rows spread over the whole cube, and by hand for its first point.
    rng = np.random.default_rng(29)
    wavelength = np.arange(396, 736, 10, dtype=np.float32)  # 34 points
    cube = rng.integers(0, 1 << 16, (250, 400, wavelength.size)).astype(np.float32)
    signal = cube.reshape(-1, wavelength.size)
    flat = fluxcal.Curve(np.float32(2), np.float32(1), np.float32(1),
                         np.array(GRID, dtype=np.float32), np.full(67, 2, dtype=np.float32))
    many = fluxcal.calibrate_many(wavelength, signal, flat, 1, 1)
    # 406 to 716: no point reaches 730, so the last point gets no value.
    assert many.calibrated_value.shape == (100_000, 32)
    # A flat response of 2: (s - signal_min) * 2, exact in float32 for these integers.
    low = np.minimum(signal[:, 2:].min(axis=1), 65536)
    expected = (signal[:, 1:33] - low[:, None]) * 2
    assert np.array_equal(bits(many.calibrated_value), bits(expected))
    sample = rng.choice(100_000, 200, replace=False)
    for i in sample:
        alone = fluxcal.calibrate(wavelength=wavelength, signal=signal[i], curve=CURVE, sigma=1.5,
                                  divisor=3)
        got = fluxcal.calibrate_many(wavelength, signal[i:i + 1], CURVE, 1.5, 3).row(0)
        assert np.array_equal(bits(got.calibrated_value), bits(alone.calibrated_value))


def test_point_response_is_the_interpolated_response():
    # 402.5 between 1 and 2 gives 1.5; 405 on a grid point its response exactly.
    curve = fluxcal.Curve(np.float32(1), np.float32(1), np.float32(1),
                          np.array(GRID, dtype=np.float32),
                          np.array([1.0] + [2.0] * 66, dtype=np.float32))
    many = fluxcal.calibrate_many([390, 402.5, 405, 410, 740], np.zeros((3, 5)), curve, 1, 1)
    assert many.point_response.tolist() == [1.5, 2.0]
    assert many.wavelength.tolist() == [402.5, 405.0]


@pytest.mark.parametrize("signal, error, message", [
    (np.zeros(4), ValueError, "two-dimensional"),
    (np.zeros((2, 3)), ValueError, "one value per wavelength"),
    (np.zeros((2, 4), dtype=bool), TypeError, "numbers"),
])
def test_calibrate_many_refuses_bad_signals(signal, error, message):
    with pytest.raises(error, match=message):
        fluxcal.calibrate_many([401, 402, 403, 740], signal, CURVE, 1, 1)


def test_no_rows_give_the_window_alone():
    many = fluxcal.calibrate_many(RISING, np.zeros((0, RISING.size)), CURVE, 1, 1)
    assert many.calibrated_value.shape == (0, many.data_line_count)
    assert many.wavelength.size == many.data_line_count > 0


def test_the_interpreter_runs_while_rows_are_calibrated():
    # One call of some 10,000,000 points; meanwhile this thread keeps running. With the GIL held
    # through the call, it would stand still for the whole call.
    signal = np.ones((13_000, RISING.size), dtype=np.float32)
    call = {}

    def work():
        call["start"] = time.perf_counter()
        fluxcal.calibrate_many(RISING, signal, CURVE, 1, 1)
        call["end"] = time.perf_counter()

    worker = threading.Thread(target=work)
    seen = [time.perf_counter()]
    worker.start()
    while worker.is_alive():
        seen.append(time.perf_counter())
    worker.join()
    during = np.array([t for t in seen if call["start"] <= t <= call["end"]])
    length = call["end"] - call["start"]
    edges = np.r_[call["start"], during, call["end"]]
    assert during.size > 0 and np.diff(edges).max() < length / 3, (length, np.diff(edges).max())
