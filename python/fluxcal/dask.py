# SPDX-License-Identifier: BSD-3-Clause
"""fluxcal for Dask: many spectra of a dask array calibrated block by block, and bare runs in
many directories on a distributed cluster. Needs dask (and dask.distributed for the runs)."""

import os as _os

from . import calibrate_many as _calibrate_many
from ._arguments import signal_array as _signal_array, wavelength_array as _wavelength_array
from ._errors import RunError as _RunError
from ._tool import run as _run

__all__ = ["calibrate_array", "calibrate_directories"]


def _calibrated_block(block, wavelength, curve, sigma, divisor, curve_unit):
    return _calibrate_many(wavelength, block, curve, sigma, divisor,
                           curve_unit=curve_unit).calibrated_value


def calibrate_array(wavelength, signal, curve, sigma, divisor, *, curve_unit=None):
    """The calibrated values of many spectra held in a dask array, as calibrate_many gives them.

    Each block of rows is calibrated by calibrate_many on whichever worker holds it, on any
    scheduler (threads, processes or a distributed cluster); the rows are those of
    calibrate_many, bit for bit.

    Parameters
    ----------
    wavelength : array_like or astropy.units.Quantity
        One-dimensional, the grid of every row, as for fluxcal.calibrate_many.
    signal : dask.array.Array
        Two-dimensional, shape (spectra, points); its chunks along the points are joined, so
        that each block holds whole rows.
    curve : fluxcal.Curve
        The response curve.
    sigma, divisor : float
        The control file's sigma and divisor.
    curve_unit : str or astropy.units.Unit, optional
        The unit of the curve's wavelengths, for a wavelength or curve_wavelength Quantity:
        nanometres by default.

    Returns
    -------
    dask.array.Array
        float32, shape (spectra, window points), not yet computed: row i the calibrated values
        of spectrum i. The window's wavelengths are those of
        ``fluxcal.calibrate_many(wavelength, signal[:0], ...)``.

    Raises
    ------
    TypeError
        signal is not a dask array, or another argument of the wrong type.
    ValueError
        signal not two-dimensional, or rows of another length than wavelength.

    Examples
    --------
    >>> import fluxcal.dask
    >>> import dask.array as da
    >>> import numpy as np
    >>> grid = np.arange(400, 731, 5, dtype=np.float32)
    >>> curve = fluxcal.Curve(1, 1, 1, grid, np.r_[1, np.full(66, 2)].astype(np.float32))
    >>> rows = da.from_array(np.array([[0, 0, 10, 20, 30, 0]] * 4, dtype=np.float32), chunks=2)
    >>> values = fluxcal.dask.calibrate_array([390, 395, 402.5, 405, 410, 740], rows, curve,
    ...                                       sigma=1, divisor=1)
    >>> values.compute(scheduler="synchronous")[3]
    array([15., 40.], dtype=float32)
    """
    import dask.array as da
    if not isinstance(signal, da.Array):
        raise TypeError(f"signal must be a dask.array.Array, not {type(signal).__name__}")
    if signal.ndim != 2:
        raise ValueError(f"signal must be two-dimensional, not of shape {signal.shape}")
    w = _wavelength_array(wavelength, curve_unit)
    if signal.shape[1] != w.size:
        raise ValueError(f"each row of signal must have one value per wavelength: rows of "
                         f"{signal.shape[1]} for {w.size} wavelengths")
    # The window depends on the wavelengths alone: found here once, from no row at all.
    window = _calibrate_many(w, _signal_array(signal[:0].compute(), ndim=2), curve, sigma,
                             divisor, curve_unit=curve_unit).wavelength.size
    rows = signal.rechunk({1: -1})
    return rows.map_blocks(_calibrated_block, w, curve, sigma, divisor, curve_unit,
                           dtype="float32", chunks=(rows.chunks[0], (window,)))


def _run_one(directory):
    try:
        return _run(directory, check=True)
    except (_RunError, OSError) as error:
        return error


def calibrate_directories(directories, client, *, progress=False):
    """Submit one bare run per directory to the Dask ``client`` and wait for them all.

    Parameters
    ----------
    directories : iterable of str or os.PathLike
        The run directories. A relative path is taken from the current directory of the
        caller, not of the worker; every worker must see the directories at the same paths.
    client : distributed.Client
        The client of the cluster.
    progress : bool, optional
        Whether to show Dask's progress bar while the runs go on (in a notebook, its widget).

    Returns
    -------
    dict
        From each directory, as given, to its RunResult (status 0), to the RunError of its
        failed run, or to the OSError of a directory where no run could start (one that does
        not exist, say). A failed run never stops the others.
    """
    given = [_os.fspath(d) for d in directories]
    futures = client.map(_run_one, [_os.path.abspath(d) for d in given], pure=False)
    if progress:
        from distributed import progress as show_progress
        show_progress(futures)
    return dict(zip(given, client.gather(futures)))
