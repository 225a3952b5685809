# SPDX-License-Identifier: BSD-3-Clause
"""fluxcal for FITS files: a spectrum read from FITS, and a calibrated spectrum written to FITS
with the run's record in its header. Needs astropy and specutils."""

import io as _io
import re as _re

import astropy.units as _u
import numpy as _np
from astropy.io import fits as _fits
from astropy.nddata import (InverseVariance as _InverseVariance,
                            StdDevUncertainty as _StdDevUncertainty,
                            VarianceUncertainty as _VarianceUncertainty)
from astropy.wcs import WCS as _WCS

from .specutils import _SpecutilsSpectrum
from ._record import entry_of_bytes as _entry_of_bytes

__all__ = ["read_spectrum", "write_calibrated"]

_WAVELENGTH_NAMES = ("WAVELENGTH", "WAVE", "LAMBDA")
_FLUX_NAMES = ("FLUX", "SIGNAL")
# The uncertainty's column name for each kind, and back.
_UNCERTAINTY_COLUMNS = {_StdDevUncertainty: "ERROR", _VarianceUncertainty: "VAR",
                        _InverseVariance: "IVAR"}
_UNCERTAINTY_KINDS = {name: kind for kind, name in _UNCERTAINTY_COLUMNS.items()}
# Cards of the input's header that describe its own layout, never carried to the output.
_LAYOUT_CARD = _re.compile(r"^(T(TYPE|FORM|UNIT|DIM|NULL|SCAL|ZERO|DISP)\d+|C(RVAL|DELT|RPIX|TYPE|"
                           r"UNIT|ROTA)\d+|CD\d+_\d+|PC\d+_\d+|WCSAXES|BUNIT|CHECKSUM|DATASUM|"
                           r"FLXC\w*|EXTNAME)$")


def _spectral_hdu(hdus, hdu):
    if hdu is not None:
        return hdus[hdu]
    for candidate in hdus:
        if isinstance(candidate, (_fits.BinTableHDU, _fits.TableHDU)):
            return candidate
        if candidate.data is not None and candidate.data.ndim == 1:
            return candidate
    raise ValueError("no 1-D image or table in the file")


def _unit(text, what):
    if not text:
        raise ValueError(f"the {what} has no unit")
    return _u.Unit(text, parse_strict="raise")


def _native(values):
    """The values in the machine's byte order, of the same type: every bit kept."""
    values = _np.asarray(values)
    if values.ndim == 2 and values.shape[0] == 1:  # one row holding the whole spectrum
        values = values[0]
    return values.astype(values.dtype.newbyteorder("="))


def _column(table, names, given, what, required=True):
    wanted = (given,) if given else names
    by_name = {name.upper(): name for name in table.columns.names}
    for name in wanted:
        if name.upper() in by_name:
            return table.columns[by_name[name.upper()]]
    if required:
        raise ValueError(f"no {what} column ({' or '.join(wanted)}) in the table")
    return None


def _from_table(hdu, wavelength_column, flux_column):
    wavelength = _column(hdu, _WAVELENGTH_NAMES, wavelength_column, "wavelength")
    flux = _column(hdu, _FLUX_NAMES, flux_column, "flux")
    parts = {
        "spectral_axis": _native(hdu.data[wavelength.name]) * _unit(wavelength.unit,
                                                                      "wavelength column"),
        "flux": _native(hdu.data[flux.name]) * (_u.Unit(flux.unit) if flux.unit
                                                else _u.dimensionless_unscaled)}
    mask = _column(hdu, ("MASK",), None, "mask", required=False)
    if mask is not None:
        parts["mask"] = _native(hdu.data[mask.name]).astype(bool)
    for name, kind in _UNCERTAINTY_KINDS.items():
        column = _column(hdu, (name,), None, "uncertainty", required=False)
        if column is not None:
            parts["uncertainty"] = kind(_native(hdu.data[column.name]))
            break
    return parts


def _from_image(hdu):
    spectral = _WCS(hdu.header).spectral
    if spectral.naxis != 1:
        raise ValueError("the 1-D image has no spectral WCS")
    flux = _native(hdu.data)
    axis = spectral.pixel_to_world(_np.arange(flux.size))
    unit = hdu.header.get("BUNIT")
    return {"spectral_axis": _u.Quantity(axis),
            "flux": flux * (_u.Unit(unit) if unit else _u.dimensionless_unscaled)}


def read_spectrum(path, hdu=None, *, wavelength_column=None, flux_column=None):
    """Read a 1-D spectrum from a FITS file.

    Parameters
    ----------
    path : str or os.PathLike
        The FITS file.
    hdu : int or str, optional
        The HDU holding the spectrum; by default the first table, or the first 1-D image.
    wavelength_column, flux_column : str, optional
        In a table, the columns of the wavelengths and the fluxes; by default the first of
        WAVELENGTH, WAVE, LAMBDA and of FLUX, SIGNAL (in any case). A MASK column gives the
        mask; an ERROR, VAR or IVAR column the uncertainty (a standard deviation, a variance or
        an inverse variance). The wavelengths' unit is the column's TUNIT.

    Returns
    -------
    specutils.Spectrum1D
        The values as stored (float32 stays float32, bit for bit), in the file's units; a 1-D
        image's spectral axis from its WCS. ``meta["header"]`` is the HDU's header,
        ``meta["fluxcal"]["files"]`` the file's entry (name, role "input", size and SHA-256
        of the bytes read), which calibrate_spectrum carries into its record.

    Raises
    ------
    ValueError
        No spectrum found: no table or 1-D image, a missing column or unit, an image without a
        spectral WCS.
    OSError
        The file cannot be read or is not FITS.
    """
    with open(path, "rb") as f:
        data = f.read()
    with _fits.open(_io.BytesIO(data)) as hdus:
        chosen = _spectral_hdu(hdus, hdu)
        if isinstance(chosen, (_fits.BinTableHDU, _fits.TableHDU)):
            parts = _from_table(chosen, wavelength_column, flux_column)
        else:
            parts = _from_image(chosen)
        header = chosen.header.copy()
    meta = {"header": header, "fluxcal": {"files": [_entry_of_bytes(path, data)]}}
    return _SpecutilsSpectrum(meta=meta, **parts)


def _record_cards(record, header):
    header["FLXCVER"] = (record["version"], "fluxcal release")
    header["FLXCCMT"] = (record["commit"], "fluxcal commit")
    header["FLXCEXT"] = (record["extended"], "fluxcal 80-bit arithmetic by")
    header["FLXCARCH"] = (record["architecture"], "machine architecture")
    header["FLXCSIG"] = (record["sigma"], "sigma given to the run")
    header["FLXCDIV"] = (record["divisor"], "divisor given to the run")
    if record.get("curve_source"):
        header["FLXCCRV"] = (record["curve_source"], "response curve file")
    calibrated = record.get("calibrated")
    if calibrated is not None:
        header["FLXCWIN1"] = (calibrated.window_start, "first window point, from 1")
        header["FLXCWIN2"] = (calibrated.window_end, "one past the last window point")
    for entry in record["files"]:
        size = "size unknown" if entry["size"] is None else f"{entry['size']} bytes"
        header.add_history(f"fluxcal {entry['role']} ({size}): {entry['name']}")
        header.add_history(f"sha256 {entry['sha256'] or 'unknown'}")


def _carried_cards(source, header):
    for card in source.cards:
        if card.keyword in ("HISTORY", "COMMENT"):
            header.append(card)
        elif card.keyword and not _LAYOUT_CARD.match(card.keyword):
            header[card.keyword] = (card.value, card.comment)


def write_calibrated(path, calibrated, spectrum=None, *, overwrite=False):
    """Write a calibrated spectrum to a FITS file, with the run's record in its header.

    Parameters
    ----------
    path : str or os.PathLike
        The file to write.
    calibrated : specutils.Spectrum1D
        A result of fluxcal.specutils.calibrate_spectrum, with its record in
        ``meta["fluxcal"]``.
    spectrum : specutils.Spectrum1D, optional
        The spectrum it was calibrated from, whose header cards (``meta["header"]``, as
        read_spectrum gives it) are carried over; by default those of ``calibrated.meta``,
        which calibrate_spectrum keeps. The cards describing the input's own layout are not.
    overwrite : bool, optional
        Whether an existing file is replaced.

    Notes
    -----
    The file holds an empty primary HDU and a binary table CALIBRATED: WAVELENGTH and FLUX as
    float32 (E) in their units, MASK (L) when there is a mask, and ERROR, VAR or IVAR (D) for
    the uncertainty. Its header carries the record as FLXCVER (version), FLXCCMT (commit),
    FLXCEXT (extended arithmetic), FLXCARCH (architecture), FLXCSIG (sigma), FLXCDIV
    (divisor), FLXCCRV (the curve file), FLXCWIN1 and FLXCWIN2 (the window), and HISTORY
    lines for each input file: its role, size and name, then its SHA-256, or "sha256 unknown"
    for a file that had changed when the record was made (a line longer than a card goes on in
    the next HISTORY card). Every HDU has its
    CHECKSUM and DATASUM. Read back, the values are the same float32 bits.

    Raises
    ------
    TypeError
        calibrated carries no run record.
    ValueError
        calibrated holds more than one spectrum.
    OSError
        The file exists (without overwrite) or cannot be written.
    """
    record = getattr(calibrated, "meta", {}).get("fluxcal")
    if not isinstance(record, dict) or "version" not in record:
        raise TypeError("calibrated must be a result of fluxcal.specutils.calibrate_spectrum, "
                        "with its record in meta['fluxcal']")
    if calibrated.flux.ndim != 1:
        raise ValueError("only one spectrum, of a flux of one dimension, can be written")
    columns = [
        _fits.Column("WAVELENGTH", "E", unit=calibrated.spectral_axis.unit.to_string("fits"),
                     array=_np.asarray(calibrated.spectral_axis.value, dtype=_np.float32)),
        _fits.Column("FLUX", "E", unit=calibrated.flux.unit.to_string("fits") or None,
                     array=_np.asarray(calibrated.flux.value, dtype=_np.float32))]
    if calibrated.mask is not None:
        columns.append(_fits.Column("MASK", "L", array=_np.asarray(calibrated.mask, bool)))
    if calibrated.uncertainty is not None:
        name = _UNCERTAINTY_COLUMNS[type(calibrated.uncertainty)]
        columns.append(_fits.Column(name, "D", array=_np.asarray(calibrated.uncertainty.array,
                                                                 dtype=_np.float64)))
    table = _fits.BinTableHDU.from_columns(columns, name="CALIBRATED")
    source = spectrum.meta if spectrum is not None else calibrated.meta
    if source.get("header") is not None:
        _carried_cards(source["header"], table.header)
    _record_cards(record, table.header)
    _fits.HDUList([_fits.PrimaryHDU(), table]).writeto(path, checksum=True, overwrite=overwrite)
