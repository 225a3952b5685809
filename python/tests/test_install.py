# SPDX-License-Identifier: BSD-3-Clause
"""pip install from a clean clone, offline, into a venv that sees the system's packages; the
installed package imported from another directory, with its own fluxcal command."""

import os
import shutil
import subprocess
import sys

import pytest

import fluxcal
from conftest import EXAMPLES, SOURCE_DIR, read_bytes

SYSTEM_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def test_offline_install_from_a_clean_clone(tmp_path):
    if shutil.which("git") is None or not os.path.exists(os.path.join(SOURCE_DIR, ".git")):
        pytest.skip("needs git and a git checkout to clone")
    clone = tmp_path / "clone"
    # A checkout of another owner (a root build of a user's clone) is cloned all the same.
    subprocess.run(["git", "-c", "safe.directory=*", "clone", "--quiet", SOURCE_DIR, str(clone)],
                   check=True)
    venv = tmp_path / "venv"
    subprocess.run([SYSTEM_PYTHON, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True)
    environment = dict(os.environ, FLUXCAL_BUILD_JOBS="2", PIP_NO_INDEX="1",
                       PIP_DISABLE_PIP_VERSION_CHECK="1")
    environment.pop("PYTHONPATH", None)
    subprocess.run([str(venv / "bin" / "pip"), "install", "--quiet", "--no-build-isolation", "."],
                   cwd=clone, env=environment, check=True)

    elsewhere = tmp_path / "elsewhere"
    shutil.copytree(EXAMPLES, elsewhere)
    script = ("import fluxcal, sys; r = fluxcal.run('.'); "
              "print(fluxcal.__file__); print(fluxcal.__version__); print(r.stdout, end='')")
    shown = subprocess.run([str(venv / "bin" / "python"), "-c", script], cwd=elsewhere,
                           env=environment, capture_output=True, text=True, check=True)
    location, version, terminal = shown.stdout.split("\n", 2)
    assert location.startswith(str(venv)) and version == fluxcal.__version__
    assert terminal == " 0.38031 2.5\n"
    # The environment's fluxcal command is the tool itself, the same bytes as the one the
    # package carries: no interpreter starts before it, so it starts in the tool's own time.
    installed_tool = subprocess.run([str(venv / "bin" / "python"), "-c",
                                     "import fluxcal; print(fluxcal.tool_path())"],
                                    env=environment, capture_output=True, text=True,
                                    check=True).stdout.strip()
    assert installed_tool.startswith(str(venv))
    assert read_bytes(venv / "bin" / "fluxcal") == read_bytes(installed_tool)
    assert os.access(venv / "bin" / "fluxcal", os.X_OK)
    command = subprocess.run([str(venv / "bin" / "fluxcal"), "--version"], capture_output=True,
                             text=True, check=True)
    assert command.stdout.splitlines()[0].startswith(f"fluxcal {fluxcal.__version__} (commit ")
    reference = tmp_path / "reference"
    shutil.copytree(EXAMPLES, reference)
    subprocess.run([fluxcal.tool_path()], cwd=reference, check=True, capture_output=True)
    for name in ("star_cal.dat", "minimum.out"):
        assert read_bytes(elsewhere / name) == read_bytes(reference / name)
