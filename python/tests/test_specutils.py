# SPDX-License-Identifier: BSD-3-Clause
"""The specutils adapter: units converted once, the same bits as calibrate, and the round trip
through a specutils spectrum."""

import hashlib
import os
import re
import shutil
import threading
import time
import warnings

import astropy.units as u
import numpy as np
import pytest

import fluxcal
from conftest import EXAMPLES, GRID, bits, read_bytes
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


def hand_spectrum(**parts):
    """The worked case in Angstrom and counts: window points 402.5 nm (response 1.5) and
    405 nm (response 2), 10 and 20 counts above signal_min."""
    from fluxcal.specutils import _SpecutilsSpectrum
    return _SpecutilsSpectrum(spectral_axis=np.array([3900, 3950, 4025, 4050, 4100, 7400.0]) * u.AA,
                              flux=np.array([-50, 90000, 10, 20, 30, 0.0]) * u.count, **parts)


def test_flux_unit_mask_and_meta_are_kept_with_the_runs_record():
    spectrum = hand_spectrum(mask=np.array([0, 0, 1, 0, 0, 0], dtype=bool),
                             meta={"OBJECT": "tau Ceti", "fluxcal": {"files": [
                                 {"name": "in.fits", "role": "input", "size": 1, "sha256": "ab"}]}})
    result = calibrate_spectrum(spectrum, HAND_CURVE, 2, 4)
    assert result.flux.unit == u.count
    assert result.flux.value.tolist() == [15 / 8, 40 / 8]  # (10 x 1.5, 20 x 2) / 2 / 4
    assert result.mask.tolist() == [True, False]
    assert result.meta["OBJECT"] == "tau Ceti"
    record = result.meta["fluxcal"]
    facts = fluxcal.build_info()
    assert {k: record[k] for k in ("version", "commit", "extended", "sigma", "divisor")} == {
        "version": facts["version"], "commit": facts["commit"], "extended": facts["extended"],
        "sigma": 2.0, "divisor": 4.0}
    assert record["curve_source"] is None  # a curve made from arrays
    assert record["files"] == [{"name": "in.fits", "role": "input", "size": 1, "sha256": "ab"}]
    assert spectrum.meta["fluxcal"] == {"files": record["files"]}  # the input's left alone


# kind, input values, output values: factors 1.5 / 2 / -4 and 2 / 2 / -4, by hand
UNCERTAINTIES = [
    ("StdDevUncertainty", [1, 1, 2, 4, 1, 1], [0.375, 1.0]),
    ("VarianceUncertainty", [1, 1, 4, 16, 1, 1], [4 * 0.1875**2, 1.0]),
    ("InverseVariance", [1, 1, 1, 16, 1, 1], [1 / 0.1875**2, 256.0]),
]


@pytest.mark.parametrize("kind, given, expected", UNCERTAINTIES)
def test_uncertainty_is_scaled_by_each_points_factor(kind, given, expected):
    import astropy.nddata
    uncertainty = getattr(astropy.nddata, kind)(np.array(given, dtype=np.float32))
    result = calibrate_spectrum(hand_spectrum(uncertainty=uncertainty), HAND_CURVE, 2, -4)
    assert type(result.uncertainty).__name__ == kind
    assert result.uncertainty.array.dtype == np.float64
    assert result.uncertainty.array.tolist() == expected
    assert result.flux.value.tolist() == [-15 / 8, -40 / 8]


def test_the_curve_files_entry_is_its_sha256(tmp_path):
    path = os.path.join(EXAMPLES, "response.dat")
    with open(path, "rb") as f:
        content = f.read()
    curve = fluxcal.read_curve(path)
    record = calibrate_spectrum(hand_spectrum(), curve, 1, 1).meta["fluxcal"]
    assert record["curve_source"] == path
    assert record["files"] == [{"name": path, "role": "input", "size": len(content),
                                "sha256": hashlib.sha256(content).hexdigest()}]


def copied(tmp_path, name):
    target = str(tmp_path / name)
    shutil.copyfile(os.path.join(EXAMPLES, name), target)
    return target


def entry_of(path):
    content = read_bytes(path)
    return {"name": path, "role": "input", "size": len(content),
            "sha256": hashlib.sha256(content).hexdigest()}


def test_a_text_spectrums_record_names_it_with_the_digest_of_its_bytes(tmp_path):
    path, curve_path = copied(tmp_path, "star.dat"), copied(tmp_path, "response.dat")
    spectrum, curve = fluxcal.read_spectrum(path), fluxcal.read_curve(curve_path)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        record = calibrate_spectrum(to_specutils(spectrum), curve, 1.5, 1000).meta["fluxcal"]
    assert record["files"] == [entry_of(path), entry_of(curve_path)]


def rewrite_in_place(path):
    content = read_bytes(path)
    with open(path, "r+b") as f:
        f.write(content[:-2] + b"9\n")


def rewrite_keeping_the_modification_time(path):
    before = os.stat(path)
    rewrite_in_place(path)
    os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))


def replace_by_another(path):
    with open(path + ".new", "wb") as f:
        f.write(read_bytes(path).replace(b"1", b"2"))
    os.replace(path + ".new", path)


def append_a_line(path):
    with open(path, "ab") as f:
        f.write(b"900.0 1.0\n")


@pytest.mark.parametrize("change, reason", [
    (rewrite_in_place, "changed after it was read"),
    (rewrite_keeping_the_modification_time, "changed after it was read"),
    (replace_by_another, "changed after it was read"),
    (append_a_line, "changed after it was read"),
    (os.remove, "can no longer be opened"),
])
def test_a_text_spectrum_changed_after_the_read_has_no_digest_and_a_warning(tmp_path, change,
                                                                           reason):
    path = copied(tmp_path, "star.dat")
    size = os.path.getsize(path)
    spectrum = fluxcal.read_spectrum(path)
    time.sleep(0.05)  # past the file system's timestamp granularity, as a later edit would be
    change(path)
    with pytest.warns(fluxcal.FluxcalWarning, match=re.escape(repr(path)) + ".*" + reason):
        record = calibrate_spectrum(to_specutils(spectrum), HAND_CURVE, 1, 1).meta["fluxcal"]
    assert record["files"] == [{"name": path, "role": "input", "size": size, "sha256": None}]


def test_a_text_spectrum_replaced_by_a_named_pipe_is_not_waited_on(tmp_path):
    # Opening a pipe's reading end waits for a writer, which never comes: the record's open
    # must not wait, and must see that the path is no longer the file read.
    path = copied(tmp_path, "star.dat")
    spectrum = fluxcal.read_spectrum(path)
    os.remove(path)
    os.mkfifo(path)
    made = []

    def record():
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            made.append((calibrate_spectrum(to_specutils(spectrum), HAND_CURVE, 1, 1), caught))
    worker = threading.Thread(target=record, daemon=True)
    worker.start()
    worker.join(timeout=20)
    assert made, "the record waited on the named pipe"
    result, caught = made[0]
    assert result.meta["fluxcal"]["files"][0]["sha256"] is None
    assert [str(w.message) for w in caught] == [
        f"the record names {path!r} without its SHA-256: it changed after it was read"]


def test_a_text_spectrum_changed_while_it_was_read_has_no_digest(tmp_path, monkeypatch):
    # The file grows just as the reader finishes with it: the record cannot tell which bytes
    # were read, so it names none.
    path = copied(tmp_path, "star.dat")
    read = fluxcal._core.read_spectrum

    def read_then_append(raw_path):
        parts = read(raw_path)
        append_a_line(path)
        return parts
    monkeypatch.setattr(fluxcal._core, "read_spectrum", read_then_append)
    spectrum = fluxcal.read_spectrum(path)
    with pytest.warns(fluxcal.FluxcalWarning, match="changed while it was read"):
        record = calibrate_spectrum(to_specutils(spectrum), HAND_CURVE, 1, 1).meta["fluxcal"]
    assert record["files"][0]["sha256"] is None
