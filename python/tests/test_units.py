# SPDX-License-Identifier: BSD-3-Clause
"""Wavelengths with their unit: a Quantity in any spectral unit converted in float64 and rounded
once, a unit that is not spectral refused, and the warning of a window emptied by a unit."""

import warnings
from fractions import Fraction

import astropy.units as u
import numpy as np
import pytest

import fluxcal
from conftest import GRID, bits, exact_float32

HAND_CURVE = fluxcal.Curve(np.float32(1), np.float32(1), np.float32(1),
                           np.array(GRID, dtype=np.float32),
                           np.array([1.0] + [2.0] * 66, dtype=np.float32))
NANOMETRES = [390, 395, 402.5, 405, 410, 740]
SIGNAL = [0, 0, 10, 20, 30, 0]


@pytest.mark.parametrize("wavelength", [
    np.array(NANOMETRES) * 10 * u.AA,
    np.array(NANOMETRES, dtype=np.float32) * u.nm,
    np.array(NANOMETRES) * 1e-3 * u.um,
    (np.array(NANOMETRES) * u.nm).to(u.THz, equivalencies=u.spectral()),
    (np.array(NANOMETRES) * u.nm).to(u.eV, equivalencies=u.spectral()),
])
def test_a_quantity_in_any_spectral_unit_is_the_same_as_nanometres(wavelength):
    # 402.5 nm lies between responses 1 and 2: 10 above signal_min gives 15 (by hand).
    for calibrate in (lambda w: fluxcal.calibrate(wavelength=w, signal=SIGNAL, curve=HAND_CURVE,
                                                  sigma=1, divisor=1),
                      lambda w: fluxcal.calibrate_many(w, [SIGNAL], HAND_CURVE, 1, 1).row(0)):
        result = calibrate(wavelength)
        assert result.wavelength.tolist() == [402.5, 405.0]
        assert result.calibrated_value.tolist() == [15.0, 40.0]


def test_a_spectrums_wavelengths_may_be_a_quantity():
    spectrum = fluxcal.Spectrum(6, "", "", "", np.float32(0), "", np.float32(0), "",
                                np.float32(0), "", np.array(NANOMETRES) * 10 * u.AA,
                                np.array(SIGNAL, dtype=np.float32))
    result = fluxcal.calibrate(spectrum, HAND_CURVE, 1, 1)
    assert result.wavelength.tolist() == [402.5, 405.0]


def test_angstrom_float32_is_converted_in_float64_and_rounded_once():
    # Each float32 value in Angstrom, divided by ten exactly and rounded once to float32: the
    # conversion in float32 arithmetic would round twice.
    angstrom = np.linspace(4005, 7200, 3001, dtype=np.float32)
    angstrom = np.nextafter(angstrom, np.float32(0))  # values that are not multiples of ten
    signal = np.ones(angstrom.size + 2, dtype=np.float32)
    wavelength = np.r_[np.float32(4001), angstrom, np.float32(7400)] * u.AA
    result = fluxcal.calibrate(wavelength=wavelength, signal=signal, curve=HAND_CURVE, sigma=1,
                               divisor=1)
    expected = np.array([exact_float32(f"{Fraction(float(a)) / 10}") for a in angstrom],
                        dtype=np.float32)
    assert np.array_equal(bits(result.wavelength), bits(expected[:-1]))  # window: 2 to 3001


@pytest.mark.parametrize("grid", [np.array(GRID, dtype=np.float32),
                                  np.array(GRID, dtype=np.float32) * u.AA,
                                  np.array(GRID) / 10 * u.nm])
def test_a_curve_in_angstrom_takes_nanometres_converted(grid):
    curve = fluxcal.Curve(np.float32(1), np.float32(1), np.float32(1), grid,
                          HAND_CURVE.curve_response)
    # The run's grid is 400 to 730 in the curve's unit: 40.25 nm is 402.5 Angstrom.
    result = fluxcal.calibrate(wavelength=np.array(NANOMETRES) / 10 * u.nm, signal=SIGNAL,
                               curve=curve, sigma=1, divisor=1, curve_unit=u.AA)
    assert result.wavelength.tolist() == [402.5, 405.0]


@pytest.mark.parametrize("wavelength", [np.array(NANOMETRES) * u.s,
                                        np.array(NANOMETRES) * u.dimensionless_unscaled])
def test_a_unit_that_is_not_spectral_is_refused(wavelength):
    with pytest.raises(u.UnitsError):
        fluxcal.calibrate(wavelength=wavelength, signal=SIGNAL, curve=HAND_CURVE, sigma=1,
                          divisor=1)
    with pytest.raises(u.UnitsError):
        fluxcal.calibrate_many(wavelength, [SIGNAL], HAND_CURVE, 1, 1)


def test_plain_angstrom_values_warn_naming_both_ranges():
    angstrom = [w * 10 for w in NANOMETRES]
    for calibrate in (lambda: fluxcal.calibrate(wavelength=angstrom, signal=SIGNAL,
                                                curve=HAND_CURVE, sigma=1, divisor=1),
                      lambda: fluxcal.calibrate_many(angstrom, [SIGNAL], HAND_CURVE, 1, 1)):
        with pytest.warns(fluxcal.FluxcalWarning) as warned:
            result = calibrate()
        assert result.data_line_count <= 0  # the result stays the tool's
        text = str(warned[0].message)
        assert "3900 to 7400" in text and "400 to 730" in text
        assert warned[0].filename == __file__


@pytest.mark.parametrize("wavelength", [
    [500.0] + [730.0 + i for i in range(5)],  # empty window, wavelengths on the grid
    [300.0, 420.0],  # one point inside the grid
    [],  # no point at all
])
def test_no_warning_where_a_wavelength_lies_on_the_grid(wavelength):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        fluxcal.calibrate(wavelength=wavelength, signal=np.zeros(len(wavelength)),
                          curve=HAND_CURVE, sigma=1, divisor=1)


def curve_on(grid):
    return fluxcal.Curve(HAND_CURVE.first_response, HAND_CURVE.curve_scale,
                         HAND_CURVE.curve_factor, grid, HAND_CURVE.curve_response)


@pytest.mark.parametrize("grid", [np.array(GRID) * 10 * u.AA,
                                  np.array(GRID, dtype=np.float32) * u.nm,
                                  np.array(GRID) * 1e-3 * u.um])
@pytest.mark.parametrize("wavelength", [NANOMETRES, np.array(NANOMETRES) * 10 * u.AA])
def test_a_curve_whose_wavelengths_are_a_quantity_is_converted_to_nanometres(grid, wavelength):
    # The hand curve's grid given in another unit: the same window and values (15 and 40, by
    # hand), the grid's 400 nm, 405 nm, ... found exactly, with no warning of an empty window.
    curve = curve_on(grid)
    for calibrate in (lambda: fluxcal.calibrate(wavelength=wavelength, signal=SIGNAL, curve=curve,
                                                sigma=1, divisor=1),
                      lambda: fluxcal.calibrate_many(wavelength, [SIGNAL], curve, 1, 1).row(0)):
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            result = calibrate()
        assert result.wavelength.tolist() == [402.5, 405.0]
        assert result.calibrated_value.tolist() == [15.0, 40.0]


def test_a_curve_in_a_unit_that_is_not_spectral_is_refused():
    with pytest.raises(u.UnitsError):
        fluxcal.calibrate(wavelength=NANOMETRES, signal=SIGNAL,
                          curve=curve_on(np.array(GRID) * u.s), sigma=1, divisor=1)

