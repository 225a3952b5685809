# SPDX-License-Identifier: BSD-3-Clause
"""fluxcal.check_inputs: the check of a directory's inputs as objects, each finding with its
code, severity, file, record, columns, statement and step; nothing in the directory changes."""

import os

import fluxcal
from conftest import EXAMPLES


def example_dir(tmp_path):
    for name in ("fluxcal.in", "response.dat", "star.dat"):
        with open(os.path.join(EXAMPLES, name), "rb") as source:
            (tmp_path / name).write_bytes(source.read())
    return tmp_path


def test_the_example_has_only_a_note(tmp_path):
    checked = fluxcal.check_inputs(example_dir(tmp_path))
    assert checked.status == 0
    assert [(f.code, f.severity, f.file, f.record) for f in checked.findings] == [
        ("header-value-digits-shown", "note", "star.dat", 1)]


def test_a_decimal_comma_and_a_missing_spectrum(tmp_path):
    directory = example_dir(tmp_path)
    (directory / "fluxcal.in").write_text("response.dat\nnone.dat\n1,5\nout.dat\n1000.0\n")
    before = sorted(os.listdir(directory))
    checked = fluxcal.check_inputs(str(directory))
    assert sorted(os.listdir(directory)) == before  # nothing created, not even none.dat
    assert checked.status == 2
    comma, missing = checked.findings
    assert (comma.code, comma.severity, comma.file, comma.record, comma.columns) == (
        "decimal-comma", "warning", "fluxcal.in", 3, (1, 3))
    assert comma.statement is None and comma.step is None
    assert (missing.code, missing.severity, missing.file, missing.statement, missing.step,
            missing.message) == ("missing-file", "error", "none.dat", 61,
                                 "reading the spectrum header", "End of file")


def test_a_directory_that_cannot_be_entered(tmp_path):
    checked = fluxcal.check_inputs(tmp_path / "none")
    assert checked.status == 2
    assert [f.code for f in checked.findings] == ["directory-not-entered"]
    assert os.getcwd() != str(tmp_path / "none")
