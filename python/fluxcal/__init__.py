# SPDX-License-Identifier: BSD-3-Clause
"""fluxcal for Python: the tool's own reader, arithmetic and writers, in-process.

Every value is the tool's, bit for bit: the files are read by the tool's reader (each real
rounded once, correctly, to float32), the correction is computed in the tool's 80-bit
arithmetic, and the writers produce the tool's bytes. Nothing is re-implemented in numpy.

    control = fluxcal.read_control("fluxcal.in")
    curve = fluxcal.read_curve(control.response_file_name)
    spectrum = fluxcal.read_spectrum(control.spectrum_file_name)
    result = fluxcal.calibrate(spectrum, curve, control.sigma, control.divisor)
    fluxcal.write_calibrated(control.output_file_name, result, spectrum)
"""

import os as _os
from dataclasses import dataclass as _dataclass, field as _field

import numpy as _np

from . import _core
from ._arguments import (FluxcalWarning, float32 as _float32, float32_array as _float32_array,
                         require as _require, signal_array as _signal_array,
                         warn_of_an_empty_window as _warn_of_an_empty_window,
                         wavelength_array as _wavelength_array)
from ._errors import FluxcalError, ReadError, RunError, translate as _translate
from ._record import read_file as _read_file
from ._tool import RunResult, run, tool_path
from ._provenance import Verification, verify

__all__ = [
    "Calibrated", "CalibratedMany", "CheckResult", "Control", "Curve", "Finding", "FluxcalError",
    "FluxcalWarning", "ReadError", "RunError", "RunResult", "Spectrum", "build_info",
    "calibrate", "calibrate_many", "check_inputs", "format_real", "read_control", "read_curve",
    "read_spectrum", "run", "tool_path", "verify", "Verification", "write_calibrated",
    "write_extrema", "__version__",
]

_facts = _core.build_info()

#: The release, the same as ``fluxcal --version`` shows.
__version__ = _facts["version"]


def build_info():
    """The build's facts, the same as ``fluxcal --version`` shows.

    Returns
    -------
    dict
        ``version`` (the release), ``commit`` (the commit built from, with "-dirty" when the
        tree had changes), ``extended`` (what computes the 80-bit arithmetic: "x87" or
        "software"), ``compiler``, ``licence`` (its SPDX identifier), ``architecture`` (the
        processor the build is for, by Debian's name: "amd64", "arm64", ...) and
        ``version_text`` (the whole ``--version`` text), all str.

    Examples
    --------
    >>> import fluxcal
    >>> fluxcal.build_info()["licence"]
    'BSD-3-Clause'
    """
    return dict(_facts)


def _fsencode(path):
    return _os.fsencode(_os.fspath(path))


def _call(function, path, *args):
    try:
        return function(_fsencode(path), *args)
    except _core.Failure as failure:
        raise _translate(failure, _fsencode(path)) from None


def _text(raw):
    return _os.fsdecode(raw)


@_dataclass
class Control:
    """The five settings of a control file, as the run takes them.

    Parameters
    ----------
    response_file_name : str
        Path of the response curve file, cut to 45 characters, trailing blanks removed, as the
        run opens it (relative to the run's directory).
    spectrum_file_name : str
        Path of the spectrum file, likewise.
    sigma : numpy.float32
        Divides every calibrated value; the header line shows it after "sigma(pixel)=".
    output_file_name : str
        Path of the calibrated spectrum file, likewise.
    divisor : numpy.float32
        Divides every calibrated value, as the last operation.
    """

    response_file_name: str
    spectrum_file_name: str
    sigma: _np.float32
    output_file_name: str
    divisor: _np.float32


@_dataclass
class Curve:
    """A response curve file as the run reads it.

    Parameters
    ----------
    first_response : numpy.float32
        The second value of record 1.
    curve_scale : numpy.float32
        The third value of record 1, which multiplies every calibrated value; -1 is the switch
        value, which makes both curve_scale and sigma 1.
    curve_factor : numpy.float32
        The fourth value of record 1, which multiplies every calibrated value.
    curve_wavelength : numpy.ndarray or astropy.units.Quantity
        float32, the 67 grid wavelengths, in the curve's wavelength unit (nanometres unless
        said otherwise); the run takes the grid as 400, 405, ..., 730 to choose a segment.
        A Quantity in any spectral unit is converted to the ``curve_unit`` of the call, as
        the wavelengths are: in float64, then rounded once to float32.
    curve_response : numpy.ndarray
        float32, the 67 responses at the grid points.
    source_file : dict or None
        The file read, as the run record names it: ``name`` (the path given), ``role``
        ("input"), ``size`` (bytes) and ``sha256`` (hexadecimal) of its content just after the
        read, taken only while the file is still the one read; ``sha256`` is None (and
        read_curve warns) for a file that changed meanwhile or is not a regular file (a pipe).
        None for a curve made from arrays.
    """

    first_response: _np.float32
    curve_scale: _np.float32
    curve_factor: _np.float32
    curve_wavelength: _np.ndarray
    curve_response: _np.ndarray
    source_file: dict = _field(default=None, repr=False, compare=False)


@_dataclass
class Spectrum:
    """A spectrum file as the run reads it: its header record's ten items and its points.

    Parameters
    ----------
    point_count : int
        The header's count (any value: 0 or less reads no point).
    header_text_1, header_text_2 : str
        The header's first two words, cut to 9 characters, trailing blanks removed.
    label_1, label_2, label_3 : str
        The labels before the three reals, cut to 3 characters, likewise.
    value_1, value_2, value_3 : numpy.float32
        The header's three reals.
    header_text_3 : str
        The header's last word, cut to 20 characters, likewise.
    wavelength : numpy.ndarray
        float32, the points' wavelengths in the order of the file, in the curve's unit.
    signal : numpy.ndarray
        float32, the points' signals (counts, or any unit: the run does not use it).
    source_file : object or None
        The file read, named as given, with its identity just before and after the read
        (device, inode, size, modification and change times). Its SHA-256 is not taken by
        read_spectrum, which it would slow down, but when a run's record names the file
        (fluxcal.specutils.calibrate_spectrum of ``to_specutils(spectrum)``), and only while
        that identity holds. None for a spectrum made from arrays.
    """

    point_count: int
    header_text_1: str
    header_text_2: str
    label_1: str
    value_1: _np.float32
    label_2: str
    value_2: _np.float32
    label_3: str
    value_3: _np.float32
    header_text_3: str
    wavelength: _np.ndarray
    signal: _np.ndarray
    source_file: object = _field(default=None, repr=False, compare=False)


@_dataclass
class Calibrated:
    """The correction of a spectrum, every value as the tool writes it.

    Parameters
    ----------
    wavelength : numpy.ndarray
        float32, the wavelengths of the correction window's points (the data lines of the
        calibrated spectrum file), in the curve's unit.
    calibrated_value : numpy.ndarray
        float32, their calibrated values, in the signal's unit divided by sigma and divisor
        and multiplied by the response, curve_scale and curve_factor.
    window_start, window_end : int
        The window's point numbers, counted from 1: points window_start to window_end - 1
        (none when window_end is not above window_start).
    signal_min, signal_max : numpy.float32
        The smallest and largest eligible signal (from point 3 on, 0 or more), starting from
        65536 and 0.
    extrema_low, extrema_high : int
        The two integers of the extrema file.
    curve_scale, sigma : numpy.float32
        The values after the switch value (both 1 when the curve's curve_scale was -1).

    Attributes
    ----------
    data_line_count : int
        window_end - window_start, the count of the header line (read-only).
    """

    wavelength: _np.ndarray
    calibrated_value: _np.ndarray
    window_start: int
    window_end: int
    signal_min: _np.float32
    signal_max: _np.float32
    extrema_low: int
    extrema_high: int
    curve_scale: _np.float32
    sigma: _np.float32

    @property
    def data_line_count(self):
        return self.window_end - self.window_start


@_dataclass
class CalibratedMany:
    """The corrections of many spectra on one wavelength grid, each row as ``calibrate`` gives
    it for that row alone.

    Parameters
    ----------
    wavelength : numpy.ndarray
        float32, shape (window points,): the window's wavelengths, the same for every row.
    calibrated_value : numpy.ndarray
        float32, shape (spectra, window points): row i the calibrated values of spectrum i.
    point_response : numpy.ndarray
        float32, shape (window points,): the response interpolated at each window wavelength,
        as the run computes it (the factor each value's signal difference is multiplied by).
    window_start, window_end : int
        The window's point numbers, counted from 1, the same for every row.
    signal_min, signal_max : numpy.ndarray
        float32, shape (spectra,): each row's smallest and largest eligible signal.
    extrema_low, extrema_high : numpy.ndarray
        int32, shape (spectra,): each row's two integers of the extrema file.
    curve_scale, sigma : numpy.float32
        The values after the switch value.

    Attributes
    ----------
    data_line_count : int
        window_end - window_start (read-only).
    """

    wavelength: _np.ndarray
    calibrated_value: _np.ndarray
    point_response: _np.ndarray
    window_start: int
    window_end: int
    signal_min: _np.ndarray
    signal_max: _np.ndarray
    extrema_low: _np.ndarray
    extrema_high: _np.ndarray
    curve_scale: _np.float32
    sigma: _np.float32

    @property
    def data_line_count(self):
        return self.window_end - self.window_start

    def row(self, index):
        """The correction of one spectrum.

        Parameters
        ----------
        index : int
            The row, from 0.

        Returns
        -------
        Calibrated
            What ``calibrate`` gives for that row alone, the same bits.
        """
        return Calibrated(self.wavelength, self.calibrated_value[index], self.window_start,
                          self.window_end, self.signal_min[index], self.signal_max[index],
                          int(self.extrema_low[index]), int(self.extrema_high[index]),
                          self.curve_scale, self.sigma)


def read_control(path):
    """Read a control file (the run's ``fluxcal.in``) as the run reads it: its five records.

    Parameters
    ----------
    path : str or os.PathLike
        The control file.

    Returns
    -------
    Control
        The five settings.

    Raises
    ------
    FileNotFoundError
        The file does not exist (it is never created).
    ReadError
        A record cannot be read; its reason is the tool's.
    """
    response, spectrum, sigma, output, divisor = _call(_core.read_control, path)
    return Control(_text(response), _text(spectrum), _np.float32(sigma), _text(output),
                   _np.float32(divisor))


def read_curve(path):
    """Read a response curve file as the run reads it.

    Record 1's four values, then the 67 grid points from record 1 on.

    Parameters
    ----------
    path : str or os.PathLike
        The response curve file.

    Returns
    -------
    Curve
        The curve, with ``source_file`` naming the file, its size and its SHA-256.

    Raises
    ------
    FileNotFoundError
        The file does not exist.
    ReadError
        A record cannot be read, with the tool's reason (for example "End of file" for fewer
        than 67 records).

    Warns
    -----
    FluxcalWarning
        The file's SHA-256 cannot be taken: it changed while or after it was read, or it is
        not a regular file; ``source_file["sha256"]`` is then None.
    """
    (first, scale, factor, wavelength, response), read = _read_file(
        lambda p: _call(_core.read_curve, p), path)
    return Curve(_np.float32(first), _np.float32(scale), _np.float32(factor), wavelength,
                 response, read.entry(stacklevel=2))


def read_spectrum(path):
    """Read a spectrum file as the run reads it.

    The header record's ten items, then ``point_count`` points (none when it is 0 or less).

    Parameters
    ----------
    path : str or os.PathLike
        The spectrum file.

    Returns
    -------
    Spectrum
        The header and the points, with ``source_file`` naming the file and its identity as
        read: a run's record takes its SHA-256 later, and only from the same bytes.

    Raises
    ------
    FileNotFoundError
        The file does not exist.
    ReadError
        A record cannot be read, with the tool's reason.
    """
    (count, text_1, text_2, label_1, value_1, label_2, value_2, label_3, value_3, text_3,
     wavelength, signal), read = _read_file(lambda p: _call(_core.read_spectrum, p), path)
    return Spectrum(count, _text(text_1), _text(text_2), _text(label_1), _np.float32(value_1),
                    _text(label_2), _np.float32(value_2), _text(label_3), _np.float32(value_3),
                    _text(text_3), wavelength, signal, read)


def _points(spectrum, wavelength, signal, curve_unit):
    """The float32 wavelengths and signals of a calibration, and its point count."""
    if spectrum is not None:
        if wavelength is not None or signal is not None:
            raise TypeError("give a spectrum or wavelength= and signal=, not both")
        _require(spectrum, Spectrum, "spectrum")
        w = _wavelength_array(spectrum.wavelength, curve_unit)
        s = _signal_array(spectrum.signal)
        return w, s, int(spectrum.point_count)
    if wavelength is None or signal is None:
        raise TypeError("calibrate needs a spectrum, or wavelength= and signal=")
    w = _wavelength_array(wavelength, curve_unit)
    s = _signal_array(signal)
    if w.shape != s.shape:
        raise ValueError(f"wavelength and signal differ in length: {len(w)} and {len(s)}")
    return w, s, len(w)


def _curve_arguments(curve, sigma, divisor, curve_unit):
    _require(curve, Curve, "curve")
    return (_wavelength_array(curve.curve_wavelength, curve_unit, "curve_wavelength"),
            _float32_array(curve.curve_response, "curve_response"),
            _float32(curve.curve_scale, "curve_scale"),
            _float32(curve.curve_factor, "curve_factor"), _float32(sigma, "sigma"),
            _float32(divisor, "divisor"))


def calibrate(spectrum=None, curve=None, sigma=None, divisor=None, *, wavelength=None,
              signal=None, curve_unit=None):
    """The correction of a spectrum against a response curve, as the run computes it.

    Every point is scanned in order for the smallest and largest eligible signal and the
    correction window; each window point's calibrated value is (signal - signal_min) times the
    response interpolated at its wavelength, times curve_scale, divided by sigma, times
    curve_factor, divided by divisor, in the 80-bit format and rounded once to float32. The
    arithmetic runs with the GIL released.

    Parameters
    ----------
    spectrum : Spectrum, optional
        The points and their count, as read_spectrum gives them; or give wavelength= and
        signal= instead.
    curve : Curve
        The response curve.
    sigma, divisor : float
        The control file's sigma and divisor.
    wavelength : array_like or astropy.units.Quantity, optional
        One-dimensional; plain numbers are in the curve's unit, a Quantity in any spectral unit
        is converted in float64 to ``curve_unit`` and then rounded once to float32.
    signal : array_like, optional
        One-dimensional, as long as wavelength; its length is the point count.
    curve_unit : str or astropy.units.Unit, optional
        The unit of the curve's wavelengths, for a wavelength or curve_wavelength Quantity:
        nanometres by default.

    Returns
    -------
    Calibrated
        The window's wavelengths and calibrated values, the scan's results and the extrema.

    Raises
    ------
    TypeError
        An argument of the wrong type: not a Spectrum or Curve, an array of text or of bool,
        a spectrum together with wavelength= or signal=, or only one of those two.
    ValueError
        Arrays of unequal length or not one-dimensional, or a spectrum whose point_count does
        not match its points (0 or less with points given).
    astropy.units.UnitsError
        A wavelength Quantity in a unit that is not spectral.

    Warns
    -----
    FluxcalWarning
        No point is in the window while every wavelength lies outside the curve's grid.

    Notes
    -----
    Numbers that are not float32 (float64, integers signed or unsigned, Python floats) are
    rounded to float32 once, to nearest with ties to even; give float32 to be sure of the bits.
    A bool array is refused.

    Examples
    --------
    A response rising from 1 at 400 nm to 2 at 405 nm, and flat after that:

    >>> import fluxcal
    >>> import numpy as np
    >>> grid = np.arange(400, 731, 5, dtype=np.float32)
    >>> curve = fluxcal.Curve(1, 1, 1, grid, np.r_[1, np.full(66, 2)].astype(np.float32))
    >>> result = fluxcal.calibrate(wavelength=[390, 395, 402.5, 405, 410, 740],
    ...                            signal=[0, 0, 10, 20, 30, 0], curve=curve, sigma=1, divisor=1)
    >>> result.wavelength, result.calibrated_value
    (array([402.5, 405. ], dtype=float32), array([15., 40.], dtype=float32))
    """
    if curve is None or sigma is None or divisor is None:
        raise TypeError("calibrate needs a curve, sigma and divisor")
    w, s, point_count = _points(spectrum, wavelength, signal, curve_unit)
    curve_arguments = _curve_arguments(curve, sigma, divisor, curve_unit)
    (window_wavelength, values, start, end, low, high, extrema_low, extrema_high, scale,
     sigma_after) = _core.calibrate(w, s, point_count, *curve_arguments)
    _warn_of_an_empty_window(end - start, w, curve_arguments[0], stacklevel=2)
    return Calibrated(window_wavelength, values, start, end, _np.float32(low),
                      _np.float32(high), extrema_low, extrema_high, _np.float32(scale),
                      _np.float32(sigma_after))


def calibrate_many(wavelength, signal, curve, sigma, divisor, *, curve_unit=None):
    """The corrections of many spectra on one wavelength grid, such as a cube's spaxels.

    Each row of ``signal`` is a spectrum of its own, and its calibrated values are those
    ``calibrate(wavelength=wavelength, signal=row, ...)`` gives, bit for bit. The window and
    the responses are found once for all rows; the work runs in C++ with the GIL released.

    Parameters
    ----------
    wavelength : array_like or astropy.units.Quantity
        One-dimensional, the grid of every row, as for calibrate.
    signal : array_like
        Two-dimensional, shape (spectra, points); a cube of shape (ny, nx, points) is given as
        ``cube.reshape(-1, points)``.
    curve : Curve
        The response curve.
    sigma, divisor : float
        The control file's sigma and divisor.
    curve_unit : str or astropy.units.Unit, optional
        The unit of the curve's wavelengths, for a wavelength or curve_wavelength Quantity:
        nanometres by default.

    Returns
    -------
    CalibratedMany
        The window, shared by the rows, and each row's values, scan results and extrema.

    Raises
    ------
    TypeError
        An argument of the wrong type, as for calibrate.
    ValueError
        signal not two-dimensional, or rows of another length than wavelength.
    astropy.units.UnitsError
        A wavelength Quantity in a unit that is not spectral.
    MemoryError
        No room for the results.

    Warns
    -----
    FluxcalWarning
        No point is in the window while every wavelength lies outside the curve's grid.

    Examples
    --------
    >>> import fluxcal
    >>> import numpy as np
    >>> grid = np.arange(400, 731, 5, dtype=np.float32)
    >>> curve = fluxcal.Curve(1, 1, 1, grid, np.r_[1, np.full(66, 2)].astype(np.float32))
    >>> rows = fluxcal.calibrate_many([390, 395, 402.5, 405, 410, 740],
    ...                               [[0, 0, 10, 20, 30, 0], [0, 0, 20, 40, 60, 0]],
    ...                               curve, sigma=1, divisor=1)
    >>> rows.calibrated_value
    array([[15., 40.],
           [30., 80.]], dtype=float32)
    """
    w = _wavelength_array(wavelength, curve_unit)
    s = _signal_array(signal, ndim=2)
    if s.shape[1] != w.shape[0]:
        raise ValueError(f"each row of signal must have one value per wavelength: rows of "
                         f"{s.shape[1]} for {w.shape[0]} wavelengths")
    curve_arguments = _curve_arguments(curve, sigma, divisor, curve_unit)
    (window_wavelength, values, response, start, end, low, high, extrema_low, extrema_high,
     scale, sigma_after) = _core.calibrate_many(w, s, *curve_arguments)
    _warn_of_an_empty_window(end - start, w, curve_arguments[0], stacklevel=2)
    return CalibratedMany(window_wavelength, values, response, start, end, low, high,
                          extrema_low, extrema_high, _np.float32(scale), _np.float32(sigma_after))


def write_calibrated(path, calibrated, spectrum):
    """Write the calibrated spectrum file, byte for byte as the tool writes it.

    The header line with the spectrum's header items, the data line count and sigma, then one
    data line per window point (wavelength, calibrated value). An existing file is overwritten.

    Parameters
    ----------
    path : str or os.PathLike
        The file to write.
    calibrated : Calibrated
        The result of calibrate.
    spectrum : Spectrum
        The spectrum whose header items the header line repeats.

    Raises
    ------
    TypeError
        calibrated is not a Calibrated or spectrum not a Spectrum.
    OSError
        The file cannot be written.
    """
    _require(calibrated, Calibrated, "calibrated")
    _require(spectrum, Spectrum, "spectrum")
    header = (_fsencode(spectrum.header_text_1), _fsencode(spectrum.header_text_2),
              _fsencode(spectrum.label_1), _float32(spectrum.value_1, "value_1"),
              _fsencode(spectrum.label_2), _float32(spectrum.value_2, "value_2"),
              _fsencode(spectrum.label_3), _float32(spectrum.value_3, "value_3"),
              _fsencode(spectrum.header_text_3))
    w = _float32_array(calibrated.wavelength, "wavelength")
    v = _float32_array(calibrated.calibrated_value, "calibrated_value")
    if w.shape != v.shape:
        raise ValueError("wavelength and calibrated_value differ in length")
    _call(_core.write_calibrated, path, header, int(calibrated.data_line_count),
          _float32(calibrated.sigma, "sigma"), w, v)


def write_extrema(path, calibrated):
    """Write the extrema file (the run's "minimum.out") byte for byte as the tool writes it.

    signal_min rounded toward zero to a multiple of ten and the smallest multiple of ten above
    signal_max.

    Parameters
    ----------
    path : str or os.PathLike
        The file to write.
    calibrated : Calibrated
        The result of calibrate.

    Raises
    ------
    TypeError
        calibrated is not a Calibrated.
    OSError
        The file cannot be written.
    """
    _require(calibrated, Calibrated, "calibrated")
    _call(_core.write_extrema, path, _float32(calibrated.signal_min, "signal_min"),
          _float32(calibrated.signal_max, "signal_max"))


def format_real(x):
    """The tool's free-format text of one float32: the shortest digits that read back to it.

    Parameters
    ----------
    x : float
        The value; a float64 is rounded to float32 first.

    Returns
    -------
    str
        The text, an integral value with its point.

    Examples
    --------
    >>> import fluxcal
    >>> fluxcal.format_real(0.1), fluxcal.format_real(400)
    ('0.1', '400.')
    """
    return _core.format_real(_float32(x, "x"))


@_dataclass(frozen=True)
class Finding:
    """One finding of ``check_inputs``, as ``fluxcal --check --json`` gives it.

    Parameters
    ----------
    code : str
        Its stable kebab-case name ("decimal-comma", "end-of-file", ...; the JSON Schema
        doc/check-findings.schema.json lists them all).
    severity : str
        "error" (the run would fail), "warning" (the run succeeds, but a value is probably
        not what was meant) or "note" (for information).
    file : str or None
        The file it is about, as the run names it.
    record : int or None
        The line of that file, from 1.
    columns : tuple of int or None
        The first and last column (byte) of the text it is about, from 1.
    statement : int or None
        The statement number of the step the run would fail at.
    step : str or None
        That step in words.
    message : str
        What a person reads.
    """

    code: str
    severity: str
    file: str
    record: int
    columns: tuple
    statement: int
    step: str
    message: str


@_dataclass(frozen=True)
class CheckResult:
    """What ``check_inputs`` found in a directory.

    Parameters
    ----------
    directory : str
        The directory checked, as given.
    status : int
        0 with no error or warning (notes never count), 1 with warnings only, 2 when the run
        would fail.
    result : str
        The findings summed up in words.
    findings : list of Finding
        In the order found.
    """

    directory: str
    status: int
    result: str
    findings: list


def check_inputs(directory="."):
    """Check the inputs of a run in the directory as ``fluxcal --check`` does.

    fluxcal.in, the response curve and the spectrum are read exactly as a run reads them;
    nothing is written or created. The directory is checked through a handle of its own: the
    process's current directory is never changed, so other threads may go on using it.

    Parameters
    ----------
    directory : str or os.PathLike
        The run's directory.

    Returns
    -------
    CheckResult
        The status and the findings.
    """
    status, result, found = _core.check_inputs(_fsencode(directory))
    findings = [
        Finding(code, severity, _text(file) if file else None, record or None,
                (first, last) if first else None, statement or None, step or None,
                message.decode("utf-8", "surrogateescape"))
        for code, severity, file, record, first, last, statement, step, message in found]
    return CheckResult(_os.fspath(directory), status, result, findings)
