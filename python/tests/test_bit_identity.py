# SPDX-License-Identifier: BSD-3-Clause
"""The package's results against the tool's own files: the same bytes written and the same
bits in the arrays, on a table of inputs; and a case worked by hand."""

import os

import numpy as np
import pytest

import fluxcal
from conftest import (GRID, bare_run, bits, data_lines, exact_float32, read_bytes,
                      write_run_dir)

RESPONSES = [0.38 + 0.01 * i for i in range(67)]
CURVE = (GRID, RESPONSES, "2.5", "1.2")
RISING = [380.0 + 0.5 * i for i in range(760)]  # 380 to 759.5
SIGNALS = [1000.0 + 7.25 * (i % 50) for i in range(760)]


def with_signals(replacements):
    signal = list(SIGNALS)
    for index, value in replacements.items():
        signal[index] = value
    return signal


# name: (curve, wavelength, signal, sigma, divisor, point_count)
CASES = {
    "switch value": ((GRID, RESPONSES, "-0.1e1", "1.2"), RISING, SIGNALS, "3.7", "1000.0", None),
    "special signals": (CURVE, RISING, with_signals({60: float("nan"), 61: float("inf"),
                                                    62: float("-inf"), 63: 1e-45, 64: -1e-40,
                                                    65: -0.0, 2: 5e-39}), "1.5", "7", None),
    "nothing above 400": (CURVE, [300.0 + i for i in range(50)], SIGNALS[:50], "1.5", "1000",
                          None),
    "empty window": (CURVE, [500.0] + [730.0 + i for i in range(49)], SIGNALS[:50], "1.5", "1000",
                     None),
    "decreasing": (CURVE, RISING[::-1], SIGNALS, "1.5", "1000", None),
    "sigma zero": (CURVE, RISING, SIGNALS, "0", "1000", None),
    "divisor zero": (CURVE, RISING, SIGNALS, "1.5", "-0.0", None),
    "negative count": (CURVE, [], [], "1.5", "1000", -5),
    # (1 + 2^-23 - 2^-60) * 1.5: float64 would round it twice (test_extended_chain.py).
    "rounded twice in float64": ((GRID, [1.5] * 67, "1", "1"), [401, 402, 403, 404, 740],
                                 [0, 0, 1 + 2.0**-23, 2.0**-60, 0.5], "1", "1", None),
    "subnormal scales": ((GRID, RESPONSES, "1e-45", "3e-39"), RISING, SIGNALS, "1e-40", "1e-44",
                         None),
}


def assert_same_bits(got, expected):
    """Every bit of every value, but a NaN's payload, which the text "NaN" does not carry."""
    nan = np.isnan(expected)
    assert np.array_equal(np.isnan(got), nan)
    assert np.array_equal(bits(got)[~nan], bits(expected)[~nan])


def package_outputs(run_dir, out_dir):
    """The package's whole run: the control file's names read relative to the run directory,
    the two files written into out_dir."""
    control = fluxcal.read_control(os.path.join(run_dir, "fluxcal.in"))
    curve = fluxcal.read_curve(os.path.join(run_dir, control.response_file_name))
    spectrum = fluxcal.read_spectrum(os.path.join(run_dir, control.spectrum_file_name))
    calibrated = fluxcal.calibrate(spectrum, curve, control.sigma, control.divisor)
    os.makedirs(out_dir, exist_ok=True)
    fluxcal.write_calibrated(os.path.join(out_dir, control.output_file_name), calibrated,
                             spectrum)
    fluxcal.write_extrema(os.path.join(out_dir, "minimum.out"), calibrated)
    return control, curve, spectrum, calibrated


def assert_same_as_tool(run_dir, out_dir, step=1):
    done = bare_run(run_dir)
    assert (done.returncode, done.stderr) == (0, b"")
    control, curve, spectrum, calibrated = package_outputs(run_dir, out_dir)
    output = control.output_file_name
    for name in (output, "minimum.out"):
        assert read_bytes(os.path.join(out_dir, name)) == read_bytes(os.path.join(run_dir, name))
    # The terminal line: the curve's values as read, before the switch value.
    terminal = f" {fluxcal.format_real(curve.first_response)} " \
               f"{fluxcal.format_real(curve.curve_scale)}\n"
    assert done.stdout.decode() == terminal
    wavelength, value = data_lines(os.path.join(run_dir, output), step)
    assert_same_bits(calibrated.wavelength[::step], wavelength)
    assert_same_bits(calibrated.calibrated_value[::step], value)
    with open(os.path.join(run_dir, output)) as f:
        count_field = f.readline()[:3]
    if "*" not in count_field:
        assert int(count_field) == calibrated.data_line_count
    # The same points given as plain float64 lists give the same bits.
    if spectrum.point_count == len(spectrum.wavelength):
        again = fluxcal.calibrate(wavelength=spectrum.wavelength.astype(np.float64).tolist(),
                                  signal=spectrum.signal.astype(np.float64), curve=curve,
                                  sigma=float(control.sigma), divisor=control.divisor)
        assert_same_bits(again.calibrated_value, calibrated.calibrated_value)
        assert (again.window_start, again.window_end) == (calibrated.window_start,
                                                          calibrated.window_end)
    return calibrated


def test_example_as_the_tool(example_dir, tmp_path):
    calibrated = assert_same_as_tool(str(example_dir), str(tmp_path / "package"))
    assert calibrated.calibrated_value.dtype == np.float32
    assert len(calibrated.calibrated_value) == calibrated.window_end - calibrated.window_start > 0


@pytest.mark.parametrize("name", sorted(CASES))
def test_case_as_the_tool(name, tmp_path):
    curve, wavelength, signal, sigma, divisor, point_count = CASES[name]
    run_dir = write_run_dir(str(tmp_path / "run"), curve, wavelength, signal, sigma, divisor,
                            point_count=point_count)
    calibrated = assert_same_as_tool(run_dir, str(tmp_path / "package"))
    if name == "switch value":
        assert (calibrated.curve_scale, calibrated.sigma) == (1.0, 1.0)
    if name in ("empty window", "negative count"):
        assert len(calibrated.calibrated_value) == 0 and calibrated.data_line_count <= 0


def test_million_points_as_the_tool(tmp_path):
    count = 1_000_000
    rng = np.random.default_rng(20)
    wavelength = np.sort(rng.uniform(395.0, 735.0, count).astype(np.float32))
    signal = rng.uniform(-100.0, 60000.0, count).astype(np.float32)
    run_dir = write_run_dir(str(tmp_path / "run"), CURVE, wavelength, signal)
    calibrated = assert_same_as_tool(run_dir, str(tmp_path / "package"), step=997)
    assert len(calibrated.calibrated_value) > 0.9 * count


def test_worked_by_hand():
    # Responses 1.0 at 400 and 2.0 from 405 on; scales all 1. Points 1 and 2 are not scanned
    # for the extrema; point 6 at 740 ends the window before it, so the window is points 3
    # and 4; signal_min 0 comes from point 6 and signal_max 30 from point 5.
    curve = fluxcal.Curve(np.float32(1), np.float32(1), np.float32(1),
                          np.array(GRID, dtype=np.float32),
                          np.array([1.0] + [2.0] * 66, dtype=np.float32))
    result = fluxcal.calibrate(wavelength=[390, 395, 402.5, 405, 410, 740],
                               signal=[-50, 90000, 10, 20, 30, 0], curve=curve, sigma=1,
                               divisor=1)
    assert (result.window_start, result.window_end) == (3, 5)
    assert result.wavelength.tolist() == [402.5, 405.0]
    assert result.calibrated_value.tolist() == [15.0, 40.0]  # 10 * 1.5, 20 * 2.0
    assert (result.signal_min, result.signal_max) == (0.0, 30.0)
    assert (result.extrema_low, result.extrema_high) == (0, 40)


def test_float64_is_rounded_once_to_nearest_even():
    # 1 + 2^-24 lies halfway between two float32 values: to even gives 1.0; a hair above it
    # gives the next float32. Points 3 and 4 carry them as signals over a signal_min of 0, in
    # the window of points 2 to 4, with a response of 1.
    curve = fluxcal.Curve(np.float32(1), np.float32(1), np.float32(1),
                          np.array(GRID, dtype=np.float32), np.ones(67, dtype=np.float32))
    halfway = 1 + 2.0**-24
    above = 1 + 2.0**-24 + 2.0**-40
    result = fluxcal.calibrate(wavelength=[401, 402, 403, 404, 405, 740],
                               signal=[0, 0, halfway, above, 0, 0], curve=curve, sigma=1,
                               divisor=1)
    assert bits(result.calibrated_value[1:3]).tolist() == [0x3F800000, 0x3F800001]


def test_format_real_against_hand_written_texts():
    cases = {0.1: "0.1", 400.0: "400.", -0.0: "-0.", 1e7: "1.E+7", 243.203125: "243.20313",
             float("nan"): "NaN", float("-inf"): "-Inf", 1e-5: "0.00001"}
    for value, text in cases.items():
        assert fluxcal.format_real(np.float32(value)) == text
        if text not in ("NaN", "-Inf"):
            assert exact_float32(text) == np.float32(value)
