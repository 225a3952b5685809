# SPDX-License-Identifier: BSD-3-Clause
"""How the package takes its arguments: the types it accepts, numbers rounded once to float32,
wavelengths given as astropy quantities, and the warning of a window left empty by a unit."""

import sys
import warnings

import numpy as np


class FluxcalWarning(UserWarning):
    """A result that is the tool's, but probably not what was meant (for example an empty
    correction window from wavelengths in another unit than the curve's)."""


# Kinds of numpy arrays taken as numbers: floating point, signed and unsigned integers. A bool
# array is refused: True and False are not wavelengths or signals.
_NUMBER_KINDS = "fiu"


def require(value, kind, name):
    """value itself, or TypeError naming the class expected."""
    if not isinstance(value, kind):
        raise TypeError(f"{name} must be a fluxcal.{kind.__name__}, not {type(value).__name__}")
    return value


def _numbers(values, name):
    array = np.asarray(values)
    if array.dtype.kind not in _NUMBER_KINDS:
        raise TypeError(f"{name} must hold numbers (floating-point or integer), not "
                        f"{array.dtype}")
    return array


def float32_array(values, name, ndim=1):
    """values as a C-ordered float32 array of ndim dimensions, each value rounded once to
    nearest even (a cast from float64 or from an integer rounds once)."""
    array = _numbers(values, name)
    if array.ndim != ndim:
        words = {1: "one-dimensional", 2: "two-dimensional"}[ndim]
        raise ValueError(f"{name} must be {words}, not of shape {array.shape}")
    return np.ascontiguousarray(array, dtype=np.float32)


def float32(value, name):
    """One number as numpy.float32, rounded once to nearest even."""
    array = _numbers(value, name)
    if array.ndim != 0:
        raise TypeError(f"{name} must be one number, not an array of shape {array.shape}")
    return np.float32(array)


def is_quantity(value):
    """Whether value is an astropy Quantity; astropy is never imported for it (a Quantity can
    exist only once astropy.units has been imported)."""
    units = sys.modules.get("astropy.units")
    return units is not None and isinstance(value, units.Quantity)


def wavelength_array(values, curve_unit, name="wavelength", ndim=1):
    """Wavelengths as float32 in the unit of the curve's wavelengths: a Quantity in any spectral
    unit (frequency and energy too) converted in float64 and rounded once to float32, plain
    values taken as given in that unit. A unit that is not spectral raises
    astropy.units.UnitsError."""
    if is_quantity(values):
        import astropy.units as u
        unit = u.nm if curve_unit is None else u.Unit(curve_unit)
        values = values.astype(np.float64, copy=False).to_value(unit,
                                                                equivalencies=u.spectral())
    return float32_array(values, name, ndim)


def signal_array(values, name="signal", ndim=1):
    """Signals as float32: a Quantity's values in its own unit, which the run does not use."""
    if is_quantity(values):
        values = values.value
    return float32_array(values, name, ndim)


def warn_of_an_empty_window(data_line_count, wavelength, curve_wavelength, stacklevel):
    """FluxcalWarning when no point is in the window while every wavelength lies outside the
    curve's grid: most likely wavelengths in another unit than the curve's."""
    if data_line_count > 0 or wavelength.size == 0:
        return
    finite = wavelength[np.isfinite(wavelength)]
    grid = curve_wavelength[np.isfinite(curve_wavelength)]
    if finite.size == 0 or grid.size == 0:
        return
    low, high = grid.min(), grid.max()
    if np.any((finite >= low) & (finite <= high)):
        return
    warnings.warn(
        f"no point in the correction window: the wavelengths, from {finite.min():g} to "
        f"{finite.max():g}, lie wholly outside the curve's grid, from {low:g} to {high:g} "
        "(are they in another unit than the curve's?)", FluxcalWarning, stacklevel=stacklevel + 1)
