# SPDX-License-Identifier: BSD-3-Clause
"""The package's version and build facts are the tool's, and a build without pybind11 says so."""

import subprocess

import fluxcal
from conftest import SOURCE_DIR


def test_version_and_build_facts_are_the_tools():
    shown = subprocess.run([fluxcal.tool_path(), "--version"], capture_output=True, text=True,
                           check=True).stdout
    info = fluxcal.build_info()
    assert info["version_text"] == shown
    first = shown.splitlines()[0]
    assert first == f"fluxcal {fluxcal.__version__} (commit {info['commit']})"
    assert f"extended arithmetic: {info['extended']}" in shown
    assert f"compiler: {info['compiler']}" in shown
    assert info["licence"] == "BSD-3-Clause"


def test_configuring_without_pybind11_says_what_is_missing(tmp_path):
    done = subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", str(tmp_path / "build"),
                           "-DFLUXCAL_TESTS=OFF", "-DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON"],
                          capture_output=True, text=True)
    assert done.returncode == 0  # the tool builds all the same
    assert "Python module off: pybind11 (apt-get install pybind11-dev)" in done.stderr
