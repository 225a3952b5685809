# SPDX-License-Identifier: BSD-3-Clause
"""Each way a read or a run fails, with the tool's own message, and the checks of calibrate's
arguments."""

import os

import numpy as np
import pytest

import fluxcal
from fluxcal import _tool
from conftest import GRID, SOURCE_DIR

BAD_REAL = "Bad real number in item 2 of list input"


def write(path, text):
    path.write_text(text)
    return str(path)


# reader, file text, reason, record, statement
READ_FAILURES = [
    (fluxcal.read_curve, "400 1 2 3\n405 x\n", BAD_REAL, 2, 43),
    (fluxcal.read_curve, "400 1 2 3\n405 1\n", "End of file", None, 43),
    (fluxcal.read_curve, "", "End of file", None, 39),
    (fluxcal.read_spectrum, "3 a b c 1 d 2 e 3 f\n401 1\n402 2\n", "End of file", None, 67),
    (fluxcal.read_spectrum, "2 a b c 1 d 2 e 3 f\n401 1\n402 none\n",
     "Bad not-a-number in item 2 of list input", 3, 67),
    (fluxcal.read_spectrum, "2.5 a b c 1 d 2 e 3 f\n", "Bad integer for item 1 in list input",
     1, 61),
    (fluxcal.read_control, "curve.dat\nspec.dat\n1,5\nout.dat\n1e\n",
     "Bad real number in item 1 of list input", 5, 33),
]


# The failing steps of READ_FAILURES in words.
STEP_WORDS = {
    33: "reading the divisor from fluxcal.in",
    39: "reading the first record of the response curve",
    43: "reading a grid point of the response curve",
    61: "reading the spectrum header",
    67: "reading a point of the spectrum",
}


@pytest.mark.parametrize("reader, text, reason, record, statement", READ_FAILURES)
def test_read_error_carries_the_tools_reason_file_and_record(tmp_path, reader, text, reason,
                                                             record, statement):
    path = write(tmp_path / "input.dat", text)
    with pytest.raises(fluxcal.ReadError) as raised:
        reader(path)
    error = raised.value
    assert (error.reason, error.file, error.record, error.statement) == (reason, path, record,
                                                                         statement)
    assert error.step == STEP_WORDS[statement]
    assert isinstance(error, fluxcal.FluxcalError) and isinstance(error, ValueError)
    assert reason in str(error) and path in str(error)
    assert error.report.endswith(f"Zelkor runtime error: {reason}\n")
    assert error.report.startswith(f'At line {statement} of file fluxcal (Unit ')


@pytest.mark.parametrize("reader", [fluxcal.read_control, fluxcal.read_curve,
                                    fluxcal.read_spectrum])
def test_missing_file_is_not_created(tmp_path, reader):
    path = tmp_path / "missing.dat"
    with pytest.raises(FileNotFoundError) as raised:
        reader(path)
    assert raised.value.filename == str(path)
    assert not path.exists()


def test_unreadable_file_is_an_os_error(tmp_path):
    with pytest.raises(IsADirectoryError):
        fluxcal.read_curve(tmp_path)


def test_control_names_are_cut_to_45_and_trimmed(tmp_path):
    long_name = "n" * 50
    path = write(tmp_path / "fluxcal.in", f"'curve.dat   '\nspec.dat ! remark\n2\n{long_name}\n-0.1e1\n")
    control = fluxcal.read_control(path)
    assert control.response_file_name == "curve.dat"
    assert control.spectrum_file_name == "spec.dat"
    assert control.output_file_name == "n" * 45
    assert (control.sigma, control.divisor) == (2.0, -1.0)
    assert type(control.sigma) is np.float32


def test_run_error_parts_from_the_report(tmp_path):
    # No fluxcal.in: the bare run creates it empty and fails at its first read.
    with pytest.raises(fluxcal.RunError) as raised:
        fluxcal.run(tmp_path)
    error = raised.value
    assert (error.status, error.statement, error.unit, error.file, error.reason) == (
        2, 29, 24, "fluxcal.in", "End of file")
    assert error.step == "reading the response curve file name from fluxcal.in"
    assert isinstance(error, fluxcal.FluxcalError)
    result = fluxcal.run(tmp_path, check=False)
    assert (result.status, result.stdout) == (2, "")
    assert result.stderr.endswith("Zelkor runtime error: End of file\n")


def test_run_error_of_an_open_names_no_unit(tmp_path):
    (tmp_path / "fluxcal.in").write_text("'no/such/curve.dat'\nspec.dat\n1\nout.dat\n1\n")
    with pytest.raises(fluxcal.RunError) as raised:
        fluxcal.run(tmp_path)
    error = raised.value
    assert (error.status, error.statement, error.unit, error.file, error.reason) == (
        2, 38, None, None, "No such file or directory")
    assert error.step == "opening the response curve file"


CURVE = fluxcal.Curve(np.float32(1), np.float32(1), np.float32(1),
                      np.array(GRID, dtype=np.float32), np.ones(67, dtype=np.float32))


@pytest.mark.parametrize("wavelength, signal, message", [
    ([401, 402], [1], "differ in length"),
    (np.ones((2, 2)), np.ones((2, 2)), "one-dimensional"),
])
def test_calibrate_refuses_bad_arrays(wavelength, signal, message):
    with pytest.raises(ValueError, match=message):
        fluxcal.calibrate(wavelength=wavelength, signal=signal, curve=CURVE, sigma=1, divisor=1)


def test_calibrate_refuses_a_curve_of_other_length():
    short = fluxcal.Curve(CURVE.first_response, CURVE.curve_scale, CURVE.curve_factor,
                          CURVE.curve_wavelength[:66], CURVE.curve_response[:66])
    with pytest.raises(ValueError, match="67"):
        fluxcal.calibrate(wavelength=[401], signal=[1], curve=short, sigma=1, divisor=1)


def test_write_into_a_missing_directory_is_an_os_error(tmp_path):
    result = fluxcal.calibrate(wavelength=[401, 402, 740], signal=[1, 2, 3], curve=CURVE,
                               sigma=1, divisor=1)
    with pytest.raises(FileNotFoundError):
        fluxcal.write_extrema(os.path.join(tmp_path, "no", "minimum.out"), result)


def _shared_report_cases():
    """The table of reports a run writes that the batch's reader is held to as well
    (tests/data/run-reports.txt): (title, report, statement, file, message line)."""
    path = os.path.join(SOURCE_DIR, "tests", "data", "run-reports.txt")
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8", "surrogateescape").split("\n")
    cases, case = [], None
    for line in lines:
        if line.startswith("case "):
            case = {"title": line[5:], "report": "", "statement": None, "file": None}
        elif line.startswith("| "):
            case["report"] += line[2:] + "\n"
        elif line.startswith("statement "):
            case["statement"] = int(line[10:])
        elif line == "file" or line.startswith("file "):
            case["file"] = line[5:]
        elif line.startswith("message "):
            case["message"] = line[8:]
            cases.append(case)
    return cases


_SHARED_REPORTS = _shared_report_cases()


def test_the_shared_table_of_reports_is_read_whole():
    assert len(_SHARED_REPORTS) >= 10


@pytest.mark.parametrize("case", _SHARED_REPORTS, ids=lambda case: case["title"])
def test_reports_of_a_run_read_as_the_batch_reads_them(case):
    error = _tool.parse_report(2, "", case["report"])
    assert error.statement == case["statement"]
    assert error.file == case["file"]
    head = next(h for h in _tool._MESSAGE_HEADS if case["message"].startswith(h))
    assert error.reason == case["message"][len(head):]
