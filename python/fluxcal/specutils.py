# SPDX-License-Identifier: BSD-3-Clause
"""fluxcal for specutils: calibrate a specutils spectrum, and turn the package's spectra into
specutils ones. Needs specutils and astropy."""

import astropy.units as u
import numpy as np

try:  # specutils 2 and later
    from specutils import Spectrum as _SpecutilsSpectrum
except ImportError:  # before
    from specutils import Spectrum1D as _SpecutilsSpectrum

from . import Calibrated, Spectrum, calibrate

__all__ = ["calibrate_spectrum", "to_specutils"]


def _float32_once(quantity_values):
    """float64 values rounded once to float32, to nearest even."""
    return np.asarray(quantity_values, dtype=np.float64).astype(np.float32)


def calibrate_spectrum(spectrum1d, curve, sigma, divisor, curve_unit=u.nm,
                       flux_unit=u.dimensionless_unscaled):
    """Calibrate a specutils spectrum against a response curve, as the tool would.

    The spectral axis is converted to ``curve_unit`` (the unit of the curve's wavelengths,
    nanometres by default; any spectral unit converts, frequency and energy included) in
    float64 and then rounded once to float32, so that no value changes more than that one
    rounding does; the flux values (in the spectrum's own unit) are the signals, rounded once to
    float32 likewise. Returns a spectrum of the correction window: its spectral axis in
    ``curve_unit``, its flux the calibrated values in ``flux_unit``, and the whole Calibrated
    result in ``meta["fluxcal"]``."""
    wavelength = spectrum1d.spectral_axis.to_value(curve_unit, equivalencies=u.spectral())
    signal = np.asarray(spectrum1d.flux.value)
    if signal.ndim != 1:
        raise ValueError("only a one-dimensional flux can be calibrated")
    result = calibrate(wavelength=_float32_once(wavelength), signal=_float32_once(signal),
                       curve=curve, sigma=sigma, divisor=divisor)
    return to_specutils(result, wavelength_unit=curve_unit, flux_unit=flux_unit)


def to_specutils(spectrum_or_calibrated, wavelength_unit=u.nm,
                 flux_unit=u.dimensionless_unscaled):
    """A specutils spectrum of a Spectrum (its points: wavelength and signal) or of a
    Calibrated (its window: wavelength and calibrated_value), the float32 values unchanged, in
    the units given; the source object is kept in ``meta["fluxcal"]``."""
    if isinstance(spectrum_or_calibrated, Calibrated):
        values = spectrum_or_calibrated.calibrated_value
    elif isinstance(spectrum_or_calibrated, Spectrum):
        values = spectrum_or_calibrated.signal
    else:
        raise TypeError("to_specutils takes a fluxcal.Spectrum or a fluxcal.Calibrated")
    return _SpecutilsSpectrum(spectral_axis=spectrum_or_calibrated.wavelength * wavelength_unit,
                              flux=values * flux_unit, meta={"fluxcal": spectrum_or_calibrated})
