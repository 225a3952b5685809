# SPDX-License-Identifier: BSD-3-Clause
"""FITS in and out, as a notebook would go: a spectrum in a FITS table or a 1-D image, calibrated
with its units, mask and uncertainty, written to FITS with the run's record and checksums, and
read back in the bits of the tool's own run on the same values."""

import hashlib
import os

import astropy.units as u
import numpy as np
import pytest
from astropy.io import fits
from astropy.nddata import StdDevUncertainty

import fluxcal
import fluxcal.fits
from conftest import GRID, bare_run, bits, data_lines, write_run_dir
from fluxcal.specutils import calibrate_spectrum, to_specutils

RESPONSES = [0.38 + 0.01 * i for i in range(67)]
NANOMETRES = np.float32(380.0) + np.float32(0.5) * np.arange(760, dtype=np.float32)
SIGNALS = (np.float32(1000.0) + np.float32(7.25) * (np.arange(760) % 50)).astype(np.float32)


def write_table(path, mask, error):
    # The wavelengths in Angstrom as float64: ten times each float32 nanometre value, exact.
    columns = [fits.Column("WAVELENGTH", "D", unit="Angstrom",
                           array=NANOMETRES.astype(np.float64) * 10),
               fits.Column("FLUX", "E", unit="count", array=SIGNALS),
               fits.Column("MASK", "L", array=mask),
               fits.Column("ERROR", "E", array=error)]
    table = fits.BinTableHDU.from_columns(columns)
    table.header["OBJECT"] = "HD 10700"
    fits.HDUList([fits.PrimaryHDU(), table]).writeto(path)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest(), os.path.getsize(path)


def test_from_a_fits_file_to_a_calibrated_fits_file(tmp_path):
    run_dir = write_run_dir(str(tmp_path / "run"), (GRID, RESPONSES, "2.5", "1.2"), NANOMETRES,
                            SIGNALS, sigma="1.5", divisor="1000.0")
    assert bare_run(run_dir).returncode == 0
    tool_wavelength, tool_value = data_lines(os.path.join(run_dir, "out.dat"))

    source = str(tmp_path / "star.fits")
    mask = np.arange(760) % 7 == 0
    error = np.sqrt(SIGNALS).astype(np.float32)
    write_table(source, mask, error)
    curve_path = os.path.join(run_dir, "curve.dat")

    spectrum = fluxcal.fits.read_spectrum(source)
    curve = fluxcal.read_curve(curve_path)
    calibrated = calibrate_spectrum(spectrum, curve, 1.5, 1000)
    target = str(tmp_path / "star_cal.fits")
    fluxcal.fits.write_calibrated(target, calibrated)

    with fits.open(target, checksum=True) as hdus:
        table = hdus["CALIBRATED"]
        assert table.verify_checksum() == 1 and table.verify_datasum() == 1
        header, data = table.header, table.data
        assert np.array_equal(bits(data["WAVELENGTH"]), bits(tool_wavelength))
        assert np.array_equal(bits(data["FLUX"]), bits(tool_value))
        assert (table.columns["WAVELENGTH"].unit, table.columns["FLUX"].unit) == ("nm", "count")
        first = header["FLXCWIN1"] - 1
        assert header["FLXCWIN2"] - header["FLXCWIN1"] == len(tool_value)
        window = slice(first, first + len(tool_value))
        assert data["MASK"].tolist() == mask[window].tolist()
        # Each uncertainty scaled as its value: the ratio of the two, where the signal lies
        # well above signal_min (1000), to float32's precision.
        above = SIGNALS[window] > 1100
        ratio = data["FLUX"][above] / (SIGNALS[window][above] - np.float32(1000))
        assert np.allclose(data["ERROR"][above] / error[window][above], np.abs(ratio),
                           rtol=1e-6, atol=0)
        facts = fluxcal.build_info()
        assert (header["FLXCVER"], header["FLXCCMT"], header["FLXCEXT"]) == (
            facts["version"], facts["commit"], facts["extended"])
        assert (header["FLXCSIG"], header["FLXCDIV"], header["FLXCCRV"]) == (1.5, 1000.0,
                                                                             curve_path)
        assert header["OBJECT"] == "HD 10700"
        # A line longer than a card goes on in the next HISTORY card.
        history = "".join(str(line) for line in header["HISTORY"])
        for path in (source, curve_path):
            digest, size = sha256(path)
            assert f"fluxcal input ({size} bytes): {path}sha256 {digest}" in history

    back = fluxcal.fits.read_spectrum(target)
    assert np.array_equal(bits(back.flux.value), bits(tool_value))
    assert back.flux.unit == u.count and back.spectral_axis.unit == u.nm
    assert isinstance(back.uncertainty, StdDevUncertainty)


def test_a_one_dimensional_image_with_a_spectral_wcs(tmp_path):
    # 3900 Angstrom and on in steps of 50: the window is 405 and 410 nm (pixels 4 and 5; the
    # last pixel gets no value when none reaches 730), with a response of 2.
    image = fits.PrimaryHDU(np.array([-50, 90000, 10, 20, 30, 0], dtype=np.float32))
    image.header.update({"CTYPE1": "WAVE", "CUNIT1": "Angstrom", "CRVAL1": 3900.0,
                         "CDELT1": 50.0, "CRPIX1": 1.0, "BUNIT": "count"})
    path = str(tmp_path / "image.fits")
    image.writeto(path)
    spectrum = fluxcal.fits.read_spectrum(path)
    assert spectrum.flux.unit == u.count
    curve = fluxcal.Curve(np.float32(1), np.float32(1), np.float32(1),
                          np.array(GRID, dtype=np.float32),
                          np.array([1.0] + [2.0] * 66, dtype=np.float32))
    result = calibrate_spectrum(spectrum, curve, 1, 1)
    assert result.spectral_axis.value.tolist() == [405.0, 410.0]
    assert result.flux.value.tolist() == [40.0, 60.0]  # (20 - 0) x 2, (30 - 0) x 2


@pytest.mark.parametrize("columns, message", [
    ([fits.Column("WAVE", "E", array=np.ones(3)), fits.Column("FLUX", "E", array=np.ones(3))],
     "no unit"),
    ([fits.Column("WAVE", "E", unit="nm", array=np.ones(3))], "no flux column"),
])
def test_a_table_without_what_a_spectrum_needs_is_refused(tmp_path, columns, message):
    path = str(tmp_path / "bad.fits")
    fits.HDUList([fits.PrimaryHDU(), fits.BinTableHDU.from_columns(columns)]).writeto(path)
    with pytest.raises(ValueError, match=message):
        fluxcal.fits.read_spectrum(path)


def test_a_result_without_a_record_is_refused(tmp_path):
    spectrum = fluxcal.specutils.to_specutils(fluxcal.calibrate(
        wavelength=[401, 402, 740], signal=[1, 2, 3], curve=fluxcal.Curve(
            np.float32(1), np.float32(1), np.float32(1), np.array(GRID, dtype=np.float32),
            np.ones(67, dtype=np.float32)), sigma=1, divisor=1))
    with pytest.raises(TypeError, match="calibrate_spectrum"):
        fluxcal.fits.write_calibrated(str(tmp_path / "out.fits"), spectrum)


def test_a_text_spectrum_changed_after_its_read_is_named_without_a_digest(tmp_path):
    run_dir = write_run_dir(str(tmp_path / "run"), (GRID, RESPONSES, "2.5", "1.2"), NANOMETRES,
                            SIGNALS)
    spectrum_path = os.path.join(run_dir, "spec.dat")
    _, size = sha256(spectrum_path)
    spectrum = fluxcal.read_spectrum(spectrum_path)
    os.remove(spectrum_path)
    with pytest.warns(fluxcal.FluxcalWarning, match="without its SHA-256"):
        calibrated = calibrate_spectrum(to_specutils(spectrum), fluxcal.read_curve(
            os.path.join(run_dir, "curve.dat")), 1.5, 1000)
    target = str(tmp_path / "cal.fits")
    fluxcal.fits.write_calibrated(target, calibrated)
    with fits.open(target) as hdus:
        history = "".join(str(line) for line in hdus["CALIBRATED"].header["HISTORY"])
    assert f"fluxcal input ({size} bytes): {spectrum_path}sha256 unknown" in history
