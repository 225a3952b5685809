# SPDX-License-Identifier: BSD-3-Clause
"""fluxcal.run(..., manifest=) and fluxcal.verify: the manifest's line of a run, its digests
against hashlib's, and the verdicts on an unchanged and a changed directory."""

import hashlib
import json
import os
import shutil

import pytest

import fluxcal

from conftest import EXAMPLES


def copy_example(path):
    os.makedirs(path)
    for name in ("fluxcal.in", "response.dat", "star.dat"):
        shutil.copy(os.path.join(EXAMPLES, name), path)


def follows_the_schema(line):
    jsonschema = pytest.importorskip("jsonschema")
    with open(os.path.join(os.path.dirname(EXAMPLES), "doc", "run-manifest.schema.json")) as f:
        jsonschema.validate(json.loads(line), json.load(f))
    return True


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def test_a_recorded_run_names_each_file_with_its_digest(tmp_path):
    copy_example(tmp_path / "a")
    result = fluxcal.run(tmp_path / "a", manifest=tmp_path / "m.jsonl")
    assert result.status == 0 and result.stdout == " 0.38031 2.5\n"
    (line,) = (tmp_path / "m.jsonl").read_text().splitlines()
    assert follows_the_schema(line)
    record = json.loads(line)
    assert record["directory"] == str(tmp_path / "a")
    assert record["status"] == 0 and "statement" not in record
    assert record["version"] == fluxcal.__version__
    assert record["stdout_sha256"] == hashlib.sha256(b" 0.38031 2.5\n").hexdigest()
    roles = [(f["name"], f["role"]) for f in record["files"]]
    assert roles == [("fluxcal.in", "input"), ("response.dat", "input"), ("star.dat", "input"),
                     ("star_cal.dat", "output"), ("minimum.out", "output")]
    for f in record["files"]:
        path = tmp_path / "a" / f["name"]
        assert f["sha256"] == sha256_of(path) and f["size"] == path.stat().st_size


def test_the_manifest_and_the_packages_records_name_the_same_build(tmp_path):
    copy_example(tmp_path / "a")
    fluxcal.run(tmp_path / "a", manifest=tmp_path / "m.jsonl")
    record = json.loads((tmp_path / "m.jsonl").read_text())
    facts = fluxcal.build_info()
    assert {k: record[k] for k in ("version", "commit", "extended", "architecture")} == {
        k: facts[k] for k in ("version", "commit", "extended", "architecture")}
    assert facts["architecture"] in {"amd64", "arm64", "armel", "armhf", "i386", "mips64el",
                                     "ppc64el", "riscv64", "s390x"}


def test_a_failed_recorded_run_raises_and_is_recorded(tmp_path):
    copy_example(tmp_path / "a")
    os.remove(tmp_path / "a" / "response.dat")
    with pytest.raises(fluxcal.RunError) as error:
        fluxcal.run(tmp_path / "a", manifest=tmp_path / "m.jsonl")
    assert error.value.statement == 39
    line = (tmp_path / "m.jsonl").read_text()
    assert follows_the_schema(line)
    record = json.loads(line)
    assert (record["status"], record["statement"]) == (2, 39)
    assert record["step"] == error.value.step


def test_verify_gives_each_lines_verdict_in_order(tmp_path, monkeypatch):
    for name in ("a", "b"):
        copy_example(tmp_path / name)
        fluxcal.run(tmp_path / name, manifest=tmp_path / "m.jsonl")
    assert [(v.directory, v.verified, v.verdict) for v in fluxcal.verify(tmp_path / "m.jsonl")] \
        == [(str(tmp_path / "a"), True, "verified"), (str(tmp_path / "b"), True, "verified")]
    with open(tmp_path / "b" / "star.dat", "r+b") as f:
        f.seek(100)
        byte = f.read(1)
        f.seek(100)
        f.write(bytes([byte[0] ^ 1]))
    verdicts = fluxcal.verify(tmp_path / "m.jsonl", jobs=2)
    assert [(v.verified, v.verdict) for v in verdicts] == [
        (True, "verified"), (False, "input changed: 'star.dat'")]


def test_verify_of_a_missing_manifest_raises(tmp_path):
    with pytest.raises(fluxcal.FluxcalError, match="cannot read the manifest"):
        fluxcal.verify(tmp_path / "none.jsonl")
