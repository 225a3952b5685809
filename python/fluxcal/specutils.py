# SPDX-License-Identifier: BSD-3-Clause
"""fluxcal for specutils: calibrate a specutils spectrum, and turn the package's spectra into
specutils ones. Needs specutils and astropy."""

import astropy.units as _u
import numpy as _np
from astropy.nddata import (InverseVariance as _InverseVariance,
                            StdDevUncertainty as _StdDevUncertainty,
                            VarianceUncertainty as _VarianceUncertainty)

try:  # specutils 2 and later
    from specutils import Spectrum as _SpecutilsSpectrum
except ImportError:  # before
    from specutils import Spectrum1D as _SpecutilsSpectrum

from . import Calibrated as _Calibrated, Spectrum as _Spectrum, calibrate_many as _calibrate_many
from ._arguments import float32 as _float32
from ._record import run_record as _run_record

__all__ = ["calibrate_spectrum", "to_specutils"]


def _factors(result, curve, divisor):
    """Each window point's factor from signal difference to calibrated value, in float64:
    response * curve_scale / sigma * curve_factor / divisor, from left to right."""
    factor = result.point_response.astype(_np.float64) * _np.float64(result.curve_scale)
    curve_factor = _np.float64(_float32(curve.curve_factor, "curve_factor"))
    factor = factor / _np.float64(result.sigma) * curve_factor
    return factor / _np.float64(divisor)


def _scaled_uncertainty(uncertainty, window, factor):
    """The uncertainty of the window's points, scaled as the values are (float64)."""
    values = _np.asarray(uncertainty.array, dtype=_np.float64)[..., window]
    if isinstance(uncertainty, _StdDevUncertainty):
        return _StdDevUncertainty(values * _np.abs(factor))
    if isinstance(uncertainty, _VarianceUncertainty):
        return _VarianceUncertainty(values * factor * factor)
    if isinstance(uncertainty, _InverseVariance):
        return _InverseVariance(values / (factor * factor))
    raise TypeError("the uncertainty must be a StdDevUncertainty, VarianceUncertainty or "
                    f"InverseVariance, not {type(uncertainty).__name__}")


def _input_files(meta):
    """The input files a spectrum's record names: the entries of fluxcal.fits's record, or the
    file a fluxcal.Spectrum was read from, hashed now (to_specutils keeps the Spectrum)."""
    record = meta.get("fluxcal") if meta else None
    if isinstance(record, dict):
        return list(record.get("files", []))
    if isinstance(record, _Spectrum) and record.source_file is not None:
        return [record.source_file.entry(stacklevel=3)]
    return []


def calibrate_spectrum(spectrum1d, curve, sigma, divisor, curve_unit=_u.nm, flux_unit=None):
    """Calibrate a specutils spectrum against a response curve, as the tool would.

    The spectral axis is converted to ``curve_unit`` in float64 and then rounded once to
    float32, so that no value changes more than that one rounding does; the flux values (in
    the spectrum's own unit) are the signals, rounded once to float32 likewise. A flux of two
    dimensions, (spectra, points) on the one spectral axis, is calibrated row by row, as
    fluxcal.calibrate_many does.

    Parameters
    ----------
    spectrum1d : specutils.Spectrum1D
        The spectrum; its spectral axis in any spectral unit (frequency and energy included).
    curve : fluxcal.Curve
        The response curve.
    sigma, divisor : float
        The control file's sigma and divisor.
    curve_unit : astropy.units.Unit, optional
        The unit of the curve's wavelengths, nanometres by default.
    flux_unit : astropy.units.Unit, optional
        The unit of the calibrated flux; by default the spectrum's flux unit, kept.

    Returns
    -------
    specutils.Spectrum1D
        The correction window: its spectral axis in ``curve_unit`` and its flux the calibrated
        values (float32, the tool's bits). The mask is the input's, point by point: the tool
        knows no mask, so masked points are calibrated like the others. An uncertainty is
        scaled by each point's factor from signal to calibrated value, response times
        curve_scale divided by sigma times curve_factor divided by divisor, computed in float64
        (not in the tool's 80-bit chain) from the tool's float32 response: a standard deviation
        by its absolute value, a variance by its square, an inverse variance by one over its
        square; signal_min is taken as exact. ``meta`` is the input's, with the run's record
        under ``meta["fluxcal"]``: ``version``, ``commit``, ``extended``, ``architecture``,
        ``sigma``, ``divisor``, ``curve_source``, ``files`` (``name``, ``role``, ``size``,
        ``sha256`` of each input file read: the spectrum's file when fluxcal.fits read it, or
        when fluxcal.read_spectrum did and ``to_specutils`` made the spectrum, then the curve
        file) and ``calibrated`` (the Calibrated, or CalibratedMany for a flux
        of two dimensions).

    Raises
    ------
    ValueError
        A flux of more than two dimensions.
    TypeError
        An uncertainty of another kind than the three above.
    astropy.units.UnitsError
        A spectral axis that is not spectral in curve_unit.

    Warns
    -----
    FluxcalWarning
        A text spectrum's file, read by fluxcal.read_spectrum, whose SHA-256 cannot be taken
        now: it changed after it was read (or while), or is not a regular file. Its entry in
        ``files`` then has ``sha256`` None, rather than the digest of other bytes.

    Notes
    -----
    A text spectrum's SHA-256 is taken here, the first time a record names it, and not by
    fluxcal.read_spectrum; it is taken only when the file's device, inode, size, modification
    and change times are those it had when it was read, before and after the hashing. An edit
    that keeps the size, made within the file system's timestamp resolution of the read (a few
    milliseconds at most), cannot be told from the file read.
    """
    wavelength = spectrum1d.spectral_axis
    signal = _np.asarray(spectrum1d.flux.value)
    if signal.ndim not in (1, 2):
        raise ValueError("only a flux of one or two dimensions can be calibrated")
    result = _calibrate_many(wavelength, signal.reshape(-1, signal.shape[-1]), curve, sigma,
                             divisor, curve_unit=curve_unit)
    first = result.window_start - 1 if result.data_line_count > 0 else 0
    window = slice(first, first + result.wavelength.size)
    values = result.calibrated_value if signal.ndim == 2 else result.calibrated_value[0]
    mask = None if spectrum1d.mask is None else _np.asarray(spectrum1d.mask)[..., window]
    uncertainty = None
    if spectrum1d.uncertainty is not None:
        uncertainty = _scaled_uncertainty(spectrum1d.uncertainty, window,
                                          _factors(result, curve, _float32(divisor, "divisor")))
    source = curve.source_file
    record = _run_record(_float32(sigma, "sigma"), _float32(divisor, "divisor"),
                         source["name"] if source else None,
                         _input_files(spectrum1d.meta) + [source])
    record["calibrated"] = result if signal.ndim == 2 else result.row(0)
    meta = dict(spectrum1d.meta or {})
    meta["fluxcal"] = record
    unit = spectrum1d.flux.unit if flux_unit is None else flux_unit
    return _SpecutilsSpectrum(spectral_axis=result.wavelength * _u.Unit(curve_unit),
                              flux=values * unit, mask=mask, uncertainty=uncertainty, meta=meta)


def to_specutils(spectrum_or_calibrated, wavelength_unit=_u.nm,
                 flux_unit=_u.dimensionless_unscaled):
    """A specutils spectrum of the package's spectrum or correction.

    Parameters
    ----------
    spectrum_or_calibrated : fluxcal.Spectrum or fluxcal.Calibrated
        A Spectrum gives its points (wavelength and signal), a Calibrated its window
        (wavelength and calibrated_value).
    wavelength_unit : astropy.units.Unit, optional
        The unit of the wavelengths, nanometres by default.
    flux_unit : astropy.units.Unit, optional
        The unit of the values, dimensionless by default.

    Returns
    -------
    specutils.Spectrum1D
        The float32 values unchanged, in the units given; the source object in
        ``meta["fluxcal"]``.

    Raises
    ------
    TypeError
        Neither a Spectrum nor a Calibrated.
    """
    if isinstance(spectrum_or_calibrated, _Calibrated):
        values = spectrum_or_calibrated.calibrated_value
    elif isinstance(spectrum_or_calibrated, _Spectrum):
        values = spectrum_or_calibrated.signal
    else:
        raise TypeError("to_specutils takes a fluxcal.Spectrum or a fluxcal.Calibrated, not "
                        f"{type(spectrum_or_calibrated).__name__}")
    return _SpecutilsSpectrum(spectral_axis=spectrum_or_calibrated.wavelength * wavelength_unit,
                              flux=values * flux_unit, meta={"fluxcal": spectrum_or_calibrated})
