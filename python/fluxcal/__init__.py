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

import os
from dataclasses import dataclass

import numpy as np

from . import _core
from ._errors import FluxcalError, ReadError, RunError, translate as _translate
from ._tool import RunResult, run, tool_path

__all__ = [
    "Calibrated", "CheckResult", "Control", "Curve", "Finding", "FluxcalError", "ReadError",
    "RunError", "RunResult", "Spectrum", "build_info", "calibrate", "check_inputs", "format_real",
    "read_control", "read_curve", "read_spectrum", "run", "tool_path", "write_calibrated",
    "write_extrema", "__version__",
]

_facts = _core.build_info()

#: The release, the same as ``fluxcal --version`` shows.
__version__ = _facts["version"]


def build_info():
    """The build's facts, the same as ``fluxcal --version`` shows: ``version`` (the release),
    ``commit`` (the commit built from, with "-dirty" when the tree had changes), ``extended``
    (what computes the 80-bit arithmetic: "x87" or "software"), ``compiler`` and ``licence``
    (its SPDX identifier); ``version_text`` is the whole ``--version`` text."""
    return dict(_facts)


def _fsencode(path):
    return os.fsencode(os.fspath(path))


def _call(function, path, *args):
    try:
        return function(_fsencode(path), *args)
    except _core.Failure as failure:
        raise _translate(failure, _fsencode(path)) from None


def _text(raw):
    return os.fsdecode(raw)


@dataclass
class Control:
    """The five settings of a control file, as the run takes them.

    ``response_file_name``, ``spectrum_file_name`` and ``output_file_name`` are the paths of
    the response curve file, the spectrum file and the calibrated spectrum file, cut to 45
    characters with their trailing blanks removed, as the run opens them (relative to the run's
    directory). ``sigma`` (shown in the header line after "sigma(pixel)=") and ``divisor`` are
    numpy.float32; every calibrated value is divided by both."""

    response_file_name: str  #: path of the response curve file
    spectrum_file_name: str  #: path of the spectrum file
    sigma: np.float32  #: divides every calibrated value; shown after "sigma(pixel)="
    output_file_name: str  #: path of the calibrated spectrum file
    divisor: np.float32  #: divides every calibrated value, as the last operation


@dataclass
class Curve:
    """A response curve file as the run reads it.

    ``first_response`` (the second value of record 1), ``curve_scale`` (the third, which
    multiplies every calibrated value; -1 is the switch value) and ``curve_factor`` (the fourth,
    which multiplies every calibrated value) are numpy.float32; ``curve_wavelength`` and
    ``curve_response`` are float32 arrays of the 67 grid points, in the wavelength unit of the
    spectrum (the grid is taken as 400, 405, ..., 730)."""

    first_response: np.float32
    curve_scale: np.float32
    curve_factor: np.float32
    curve_wavelength: np.ndarray
    curve_response: np.ndarray


@dataclass
class Spectrum:
    """A spectrum file as the run reads it: its header record's ten items and its points.

    ``point_count`` is the header's count (any value: 0 or less reads no point);
    ``header_text_1`` and ``header_text_2`` (9 characters), ``label_1`` to ``label_3`` (3) and
    ``header_text_3`` (20) are the header's words, cut to those lengths, trailing blanks removed;
    ``value_1`` to ``value_3`` its reals (numpy.float32). ``wavelength`` and ``signal`` are
    float32 arrays of the points, in the order of the file."""

    point_count: int
    header_text_1: str
    header_text_2: str
    label_1: str
    value_1: np.float32
    label_2: str
    value_2: np.float32
    label_3: str
    value_3: np.float32
    header_text_3: str
    wavelength: np.ndarray
    signal: np.ndarray


@dataclass
class Calibrated:
    """The correction of a spectrum, every value as the tool writes it.

    ``wavelength`` and ``calibrated_value`` are float32 arrays of the correction window's points
    (the data lines of the calibrated spectrum file). ``window_start`` and ``window_end`` are
    the window's point numbers, counted from 1: points window_start to window_end - 1 (none
    when window_end is not above window_start); ``data_line_count`` is window_end -
    window_start, the count of the header line. ``signal_min`` and ``signal_max`` are the
    smallest and largest eligible signals (numpy.float32); ``extrema_low`` and ``extrema_high``
    the two integers of the extrema file. ``curve_scale`` and ``sigma`` are the values after the
    switch value (both 1.0 when the curve's curve_scale was -1)."""

    wavelength: np.ndarray
    calibrated_value: np.ndarray
    window_start: int
    window_end: int
    signal_min: np.float32
    signal_max: np.float32
    extrema_low: int
    extrema_high: int
    curve_scale: np.float32
    sigma: np.float32

    @property
    def data_line_count(self):
        return self.window_end - self.window_start


def read_control(path):
    """Read a control file (the run's ``fluxcal.in``) as the run reads it: its five records.

    Raises FileNotFoundError when the file does not exist (it is never created), ReadError
    with the tool's reason when a record cannot be read."""
    response, spectrum, sigma, output, divisor = _call(_core.read_control, path)
    return Control(_text(response), _text(spectrum), np.float32(sigma), _text(output),
                   np.float32(divisor))


def read_curve(path):
    """Read a response curve file as the run reads it: record 1's four values, then the 67
    grid points from record 1 on. Returns a Curve.

    Raises FileNotFoundError when the file does not exist, ReadError with the tool's reason
    (for example "End of file" for fewer than 67 records)."""
    first, scale, factor, wavelength, response = _call(_core.read_curve, path)
    return Curve(np.float32(first), np.float32(scale), np.float32(factor), wavelength, response)


def read_spectrum(path):
    """Read a spectrum file as the run reads it: the header record's ten items, then
    ``point_count`` points (none when it is 0 or less). Returns a Spectrum.

    Raises FileNotFoundError when the file does not exist, ReadError with the tool's reason."""
    (count, text_1, text_2, label_1, value_1, label_2, value_2, label_3, value_3, text_3,
     wavelength, signal) = _call(_core.read_spectrum, path)
    return Spectrum(count, _text(text_1), _text(text_2), _text(label_1), np.float32(value_1),
                    _text(label_2), np.float32(value_2), _text(label_3), np.float32(value_3),
                    _text(text_3), wavelength, signal)


def _float32_array(values, name):
    array = np.asarray(values)
    if array.dtype.kind not in "fiub":
        raise ValueError(f"{name} must hold numbers, not {array.dtype}")
    if array.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not of shape {array.shape}")
    # A cast from float64 rounds each value once, to nearest even.
    return np.ascontiguousarray(array, dtype=np.float32)


def _float32(value, name):
    array = np.asarray(value)
    if array.ndim != 0 or array.dtype.kind not in "fiub":
        raise ValueError(f"{name} must be one number")
    return np.float32(array)


def calibrate(spectrum=None, curve=None, sigma=None, divisor=None, *, wavelength=None,
              signal=None):
    """The correction of a spectrum against a response curve, as the run computes it.

    Give either a Spectrum (from read_spectrum) or ``wavelength=`` and ``signal=`` (any
    one-dimensional array-likes of equal length, whose length is then the point count; the
    wavelengths in the unit of the curve's), with a Curve (from read_curve) and the control
    file's ``sigma`` and ``divisor``. Values that are not float32 (a float64 array, a Python
    float) are rounded to float32 once, to nearest with ties to even; give float32 values to be
    sure of the bits.

    Every point is scanned in order for the smallest and largest eligible signal and the
    correction window; each window point's calibrated value is (signal - signal_min) times the
    response interpolated at its wavelength, times curve_scale, divided by sigma, times
    curve_factor, divided by divisor, in the 80-bit format and rounded once to float32. Returns
    a Calibrated. Raises ValueError for arrays of unequal length or not one-dimensional. The
    arithmetic runs with the GIL released."""
    if curve is None or sigma is None or divisor is None:
        raise TypeError("calibrate needs a curve, sigma and divisor")
    if spectrum is not None:
        if wavelength is not None or signal is not None:
            raise TypeError("give a spectrum or wavelength= and signal=, not both")
        w = _float32_array(spectrum.wavelength, "wavelength")
        s = _float32_array(spectrum.signal, "signal")
        point_count = int(spectrum.point_count)
    else:
        if wavelength is None or signal is None:
            raise TypeError("calibrate needs a spectrum, or wavelength= and signal=")
        w = _float32_array(wavelength, "wavelength")
        s = _float32_array(signal, "signal")
        if w.shape != s.shape:
            raise ValueError(f"wavelength and signal differ in length: {len(w)} and {len(s)}")
        point_count = len(w)
    (window_wavelength, values, start, end, low, high, extrema_low, extrema_high, scale,
     sigma_after) = _core.calibrate(
        w, s, point_count, _float32_array(curve.curve_wavelength, "curve_wavelength"),
        _float32_array(curve.curve_response, "curve_response"),
        _float32(curve.curve_scale, "curve_scale"), _float32(curve.curve_factor, "curve_factor"),
        _float32(sigma, "sigma"), _float32(divisor, "divisor"))
    return Calibrated(window_wavelength, values, start, end, np.float32(low), np.float32(high),
                      extrema_low, extrema_high, np.float32(scale), np.float32(sigma_after))


def write_calibrated(path, calibrated, spectrum):
    """Write the calibrated spectrum file, byte for byte as the tool writes it: the header line
    with the spectrum's header items, the data line count and sigma, then one data line per
    window point (wavelength, calibrated value). An existing file is overwritten."""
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
    """Write the extrema file (the run's "minimum.out") byte for byte as the tool writes it:
    signal_min rounded down to a multiple of ten and the smallest multiple of ten above
    signal_max."""
    _call(_core.write_extrema, path, _float32(calibrated.signal_min, "signal_min"),
          _float32(calibrated.signal_max, "signal_max"))


def format_real(x):
    """The tool's free-format text of one float32 (the shortest digits that read back to it):
    format_real(np.float32(0.1)) is "0.1", an integral value keeps its point ("400."). A
    float64 is rounded to float32 first."""
    return _core.format_real(_float32(x, "x"))


@dataclass(frozen=True)
class Finding:
    """One finding of ``check_inputs``, as ``fluxcal --check --json`` gives it.

    ``code`` is its stable kebab-case name ("decimal-comma", "end-of-file", ...; the JSON
    Schema doc/check-findings.schema.json lists them all). ``severity`` is "error" (the run
    would fail), "warning" (the run succeeds, but a value is probably not what was meant) or
    "note" (for information). ``file`` is the file it is about as the run names it, or None;
    ``record`` the line of that file, from 1, or None; ``columns`` the first and last column
    (byte) of the text it is about, from 1, or None. ``statement`` is the statement number of
    the step the run would fail at and ``step`` that step in words, both None for a finding
    that is not an error of a step. ``message`` is what a person reads."""

    code: str
    severity: str
    file: str
    record: int
    columns: tuple
    statement: int
    step: str
    message: str


@dataclass(frozen=True)
class CheckResult:
    """What ``check_inputs`` found in a directory: ``status`` is 0 with no error or warning
    (notes never count), 1 with warnings only, 2 when the run would fail; ``result`` sums the
    findings up in words; ``findings`` is a list of ``Finding`` in the order found."""

    directory: str
    status: int
    result: str
    findings: list


def check_inputs(directory="."):
    """Check the inputs of a run in the directory as ``fluxcal --check`` does: fluxcal.in, the
    response curve and the spectrum read exactly as a run reads them, nothing written or
    created. The directory is checked through a handle of its own: the process's current
    directory is never changed, so other threads may go on using it."""
    status, result, found = _core.check_inputs(_fsencode(directory))
    findings = [
        Finding(code, severity, _text(file) if file else None, record or None,
                (first, last) if first else None, statement or None, step or None,
                message.decode("utf-8", "surrogateescape"))
        for code, severity, file, record, first, last, statement, step, message in found]
    return CheckResult(os.fspath(directory), status, result, findings)
