# SPDX-License-Identifier: BSD-3-Clause
"""The package's version and build facts are the tool's."""

import subprocess

import fluxcal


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
