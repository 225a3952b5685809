# SPDX-License-Identifier: BSD-3-Clause
"""What the package takes and refuses: the types of its arguments, numbers of every numpy kind
rounded once, the spectrum and point count of a calibration, memory refused; and the namespace
and the texts of its errors."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import fluxcal
from conftest import GRID, bits, exact_float32

CURVE = fluxcal.Curve(np.float32(1), np.float32(1), np.float32(1),
                      np.array(GRID, dtype=np.float32), np.ones(67, dtype=np.float32))
RESULT = fluxcal.calibrate(wavelength=[401, 402, 403, 740], signal=[1, 2, 3, 4], curve=CURVE,
                           sigma=1, divisor=1)
SPECTRUM = fluxcal.Spectrum(2, "", "", "", np.float32(0), "", np.float32(0), "", np.float32(0),
                            "", np.array([401, 402], dtype=np.float32),
                            np.array([1, 2], dtype=np.float32))


def calibrate_with(**arguments):
    given = dict(curve=CURVE, sigma=1, divisor=1)
    given.update(arguments)
    return fluxcal.calibrate(**given)


# call, words the TypeError must hold (what was expected)
WRONG_TYPES = [
    (lambda: calibrate_with(spectrum="star.dat"), "spectrum must be a fluxcal.Spectrum, not str"),
    (lambda: calibrate_with(spectrum=SPECTRUM, curve={"curve_wavelength": GRID}),
     "curve must be a fluxcal.Curve, not dict"),
    (lambda: calibrate_with(wavelength=["401", "402"], signal=[1, 2]), "must hold numbers"),
    (lambda: calibrate_with(wavelength=[401, 402], signal=[True, False]), "not bool"),
    (lambda: calibrate_with(wavelength=[401, 402], signal=[1 + 1j, 2]), "not complex128"),
    (lambda: calibrate_with(wavelength=[401, 402], signal=[1, 2], sigma=[1, 2]),
     "sigma must be one number"),
    (lambda: calibrate_with(wavelength=[401, 402], signal=[1, 2], divisor=True),
     "divisor must hold numbers"),
    (lambda: calibrate_with(spectrum=SPECTRUM, wavelength=[401, 402]), "not both"),
    (lambda: calibrate_with(spectrum=SPECTRUM, signal=[1, 2]), "not both"),
    (lambda: calibrate_with(wavelength=[401, 402]), "wavelength= and signal="),
    (lambda: calibrate_with(signal=[1, 2]), "wavelength= and signal="),
    (lambda: fluxcal.calibrate_many([401], [[1]], "curve.dat", 1, 1), "fluxcal.Curve"),
    (lambda: fluxcal.write_calibrated(os.devnull, {"wavelength": []}, SPECTRUM),
     "calibrated must be a fluxcal.Calibrated, not dict"),
    (lambda: fluxcal.write_calibrated(os.devnull, RESULT, "header"),
     "spectrum must be a fluxcal.Spectrum"),
    (lambda: fluxcal.write_extrema(os.devnull, SPECTRUM),
     "calibrated must be a fluxcal.Calibrated"),
    (lambda: fluxcal.format_real("0.1"), "must hold numbers"),
]


@pytest.mark.parametrize("call, words", WRONG_TYPES)
def test_a_wrong_type_is_a_type_error_naming_what_was_expected(call, words):
    with pytest.raises(TypeError, match=words):
        call()


# dtype, values, the float32 each must become (by exact rational rounding)
NUMBER_KINDS = [
    ("uint8", [255, 0], ["255", "0"]),
    ("uint16", [65535, 401], ["65535", "401"]),
    ("uint32", [16777217, 16777219], ["16777217", "16777219"]),  # ties: to even, down and up
    ("uint64", [2**64 - 1, 2**53 + 1], [str(2**64 - 1), str(2**53 + 1)]),
    ("int64", [-(2**63), 2**24 + 1], [str(-(2**63)), str(2**24 + 1)]),
]


@pytest.mark.parametrize("dtype, values, texts", NUMBER_KINDS)
def test_integers_of_every_width_are_numbers_rounded_once(dtype, values, texts):
    # The signals of points 3 and 4 of a window: with a response of 1 and signal_min 0 (point
    # 5), each calibrated value is the signal itself as float32.
    signal = np.array([0, 0] + values + [0, 0], dtype=dtype)
    result = calibrate_with(wavelength=[401, 402, 403, 404, 405, 740], signal=signal)
    expected = np.array([exact_float32(t) for t in texts], dtype=np.float32)
    assert np.array_equal(bits(result.calibrated_value[1:3]), bits(expected))


def test_unsigned_wavelengths_and_scales_are_numbers():
    unsigned = calibrate_with(wavelength=np.array([401, 402, 403, 740], dtype=np.uint16),
                              signal=np.array([1, 2, 3, 4], dtype=np.uint8),
                              sigma=np.uint8(2), divisor=np.uint64(4))
    floats = calibrate_with(wavelength=np.array([401, 402, 403, 740], dtype=np.float32),
                            signal=np.array([1, 2, 3, 4], dtype=np.float32), sigma=2, divisor=4)
    assert np.array_equal(bits(unsigned.calibrated_value), bits(floats.calibrated_value))


@pytest.mark.parametrize("point_count", [0, -3, 3])
def test_a_point_count_that_does_not_match_its_points_is_refused(point_count):
    spectrum = fluxcal.Spectrum(point_count, "", "", "", np.float32(0), "", np.float32(0), "",
                                np.float32(0), "", SPECTRUM.wavelength, SPECTRUM.signal)
    with pytest.raises(ValueError, match="point_count"):
        calibrate_with(spectrum=spectrum)


def test_a_count_of_zero_or_less_without_points_is_the_runs_empty_spectrum():
    spectrum = fluxcal.Spectrum(-5, "", "", "", np.float32(0), "", np.float32(0), "",
                                np.float32(0), "", np.array([], dtype=np.float32),
                                np.array([], dtype=np.float32))
    result = calibrate_with(spectrum=spectrum)
    assert (result.window_start, result.window_end, result.signal_min, result.signal_max) == (
        1, -5, 65536, 0)


def test_memory_refused_is_a_memory_error_and_the_host_goes_on(tmp_path):
    # In a child whose address space ends soon after its start: reading a spectrum of 4,000,000
    # points needs more room than is left.
    path = tmp_path / "big.dat"
    with open(path, "w") as f:
        f.write("4000000 a b c 1 d 2 e 3 f\n")
        f.writelines("401.5 12.25\n" for _ in range(4_000_000))
    script = textwrap.dedent(f"""
        import resource
        import fluxcal
        with open("/proc/self/status") as f:
            size = next(int(l.split()[1]) for l in f if l.startswith("VmSize:")) * 1024
        resource.setrlimit(resource.RLIMIT_AS, (size + 24 * 2**20, resource.RLIM_INFINITY))
        try:
            fluxcal.read_spectrum({str(path)!r})
        except MemoryError:
            print("MemoryError")
        print("still here")
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=dict(os.environ, OPENBLAS_NUM_THREADS="1"))
    assert (done.returncode, done.stdout) == (0, "MemoryError\nstill here\n"), done.stderr


def test_read_error_names_the_file_without_trailing_blanks(tmp_path):
    (tmp_path / "curve.dat").write_text("400 1 2 3\n405 x\n")
    with pytest.raises(fluxcal.ReadError) as raised:
        fluxcal.read_curve(str(tmp_path / "curve.dat") + "   ")
    assert raised.value.file == str(tmp_path / "curve.dat")
    assert raised.value.record == 2


def test_a_finding_without_a_record_has_record_none(tmp_path):
    finding, = fluxcal.check_inputs(tmp_path).findings
    assert (finding.code, finding.file, finding.record, finding.columns) == (
        "missing-file", "fluxcal.in", None, None)


def test_str_of_an_error_names_the_step_the_file_and_the_record(tmp_path):
    path = tmp_path / "star.dat"
    path.write_text("2 a b c 1 d 2 e 3 f\n401 1\n402 none\n")
    with pytest.raises(fluxcal.ReadError) as raised:
        fluxcal.read_spectrum(path)
    assert str(raised.value) == ("Bad not-a-number in item 2 of list input: reading a point of "
                                 f"the spectrum (statement 67), in {str(path)!r} at record 3")
    path.write_text("3 a b c 1 d 2 e 3 f\n401 1\n")
    with pytest.raises(fluxcal.ReadError) as raised:
        fluxcal.read_spectrum(path)
    assert str(raised.value).endswith(f"in {str(path)!r} at the end of the file")
    with pytest.raises(fluxcal.RunError) as raised:
        fluxcal.run(tmp_path)
    assert str(raised.value) == (
        "fluxcal ended with status 2: End of file, reading the response curve file name from "
        "fluxcal.in (statement 29), in 'fluxcal.in'")


def test_the_namespace_holds_the_api_alone():
    import fluxcal.dask  # noqa: F401  the submodules are part of it
    import fluxcal.fits  # noqa: F401
    import fluxcal.specutils  # noqa: F401
    public = {name for name in dir(fluxcal) if not name.startswith("_")}
    assert public == set(fluxcal.__all__) - {"__version__"} | {"dask", "fits", "specutils"}
    for module in (fluxcal.dask, fluxcal.fits, fluxcal.specutils):
        assert {n for n in dir(module) if not n.startswith("_")} == set(module.__all__)
