# SPDX-License-Identifier: BSD-3-Clause
"""The specutils adapter: units converted once, the same bits as calibrate, and the round trip
through a specutils spectrum."""

import os

import astropy.units as u
import numpy as np
import pytest

import fluxcal
from conftest import EXAMPLES, GRID, bits
from fluxcal.specutils import calibrate_spectrum, to_specutils

HAND_CURVE = fluxcal.Curve(np.float32(1), np.float32(1), np.float32(1),
                           np.array(GRID, dtype=np.float32),
                           np.array([1.0] + [2.0] * 66, dtype=np.float32))


def test_angstrom_axis_is_calibrated_in_nanometres():
    # The worked case of the package's tests, given in Angstrom and counts: 4025 A is 402.5 nm,
    # between responses 1.0 and 2.0, so 10 counts above signal_min give 15.
    spectrum = to_specutils(fluxcal.Spectrum(
        6, "", "", "", np.float32(0), "", np.float32(0), "", np.float32(0), "",
        np.array([3900, 3950, 4025, 4050, 4100, 7400], dtype=np.float32),
        np.array([-50, 90000, 10, 20, 30, 0], dtype=np.float32)),
        wavelength_unit=u.AA, flux_unit=u.count)
    result = calibrate_spectrum(spectrum, HAND_CURVE, 1, 1, flux_unit=u.erg / u.s / u.cm**2)
    assert result.spectral_axis.unit == u.nm and result.flux.unit == u.erg / u.s / u.cm**2
    assert result.spectral_axis.value.tolist() == [402.5, 405.0]
    assert result.flux.value.tolist() == [15.0, 40.0]
    assert result.meta["fluxcal"]["calibrated"].window_start == 3


def test_round_trip_gives_the_bits_of_calibrate():
    curve = fluxcal.read_curve(os.path.join(EXAMPLES, "response.dat"))
    spectrum = fluxcal.read_spectrum(os.path.join(EXAMPLES, "star.dat"))
    direct = fluxcal.calibrate(spectrum, curve, 1.5, 1000)
    through = calibrate_spectrum(to_specutils(spectrum), curve, 1.5, 1000)
    assert through.flux.value.dtype == np.float32
    assert np.array_equal(bits(through.flux.value), bits(direct.calibrated_value))
    assert np.array_equal(bits(through.spectral_axis.value), bits(direct.wavelength))
    back = to_specutils(direct)
    assert np.array_equal(bits(back.flux.value), bits(direct.calibrated_value))


def test_float64_axis_is_rounded_once():
    # 1 nm + half a float32 step at 402 nm, given in metres: in float64 the value is known to
    # far better than a float32 step, and it rounds once to the float32 above 402 nm.
    step = float(np.spacing(np.float32(402.0)))
    metres = np.array([401e-9, (402 + 0.75 * step) * 1e-9, 403e-9, 740e-9])
    spectrum = to_specutils(fluxcal.Spectrum(
        4, "", "", "", np.float32(0), "", np.float32(0), "", np.float32(0), "",
        np.zeros(4, dtype=np.float32), np.zeros(4, dtype=np.float32)))
    spectrum = type(spectrum)(spectral_axis=metres * u.m, flux=np.array([0, 1, 2, 3.0]) * u.count)
    result = calibrate_spectrum(spectrum, HAND_CURVE, 1, 1)
    assert result.spectral_axis.value[0] == np.nextafter(np.float32(402), np.float32(500))


def test_to_specutils_refuses_other_objects():
    with pytest.raises(TypeError):
        to_specutils([1, 2, 3])
