# SPDX-License-Identifier: BSD-3-Clause
"""Builds fluxcal._core and the tool with the project's own CMake build, then places both in
the package: the module beside the Python files, the tool as fluxcal/_bin/fluxcal; and the tool
once more as the environment's fluxcal command (bin/fluxcal), which then starts as fast as the
tool itself, with no interpreter before it."""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
BUILD_DIR = os.path.join("build-pip", "cmake")


def commit_epoch():
    """The time of the checkout's last commit, which stamps the wheel when SOURCE_DATE_EPOCH is
    unset, so that two builds of one commit make the same wheel.

    Returns
    -------
    str or None
        The commit's time in seconds since 1970-01-01 UTC, as decimal text; None outside a git
        checkout or without git.
    """
    try:
        result = subprocess.run(["git", "-c", "safe.directory=*", "-C", ROOT, "log", "-1",
                                 "--format=%ct"], capture_output=True, text=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        return None
    return result.stdout.strip() or None


if "SOURCE_DATE_EPOCH" not in os.environ:
    EPOCH = commit_epoch()
    if EPOCH is not None:
        os.environ["SOURCE_DATE_EPOCH"] = EPOCH


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"^project\(fluxcal VERSION ([^ )]+)", f.read(), re.M).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = os.path.join(ROOT, BUILD_DIR)
        jobs = os.environ.get("FLUXCAL_BUILD_JOBS", str(os.cpu_count() or 2))
        subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                        "-DFLUXCAL_TESTS=OFF", "-DFLUXCAL_PYTHON=ON",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", build_dir, "-j", jobs, "--target", "fluxcal_python"],
                       check=True)
        built = os.path.join(build_dir, "python", "fluxcal")
        if not os.path.exists(os.path.join(built, "_bin", "fluxcal")):
            sys.exit("the Python module was not built: see 'Python module off' above")
        target = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        os.makedirs(os.path.join(target, "_bin"), exist_ok=True)
        for name in os.listdir(built):
            if name.startswith("_core") and name.endswith(".so"):
                shutil.copy2(os.path.join(built, name), self.get_ext_fullpath(ext.name))
        shutil.copy2(os.path.join(built, "_bin", "fluxcal"), os.path.join(target, "_bin"))


# The command is installed as data in the environment's bin directory, after build_ext made it.
setup(version=project_version(), ext_modules=[Extension("fluxcal._core", sources=[])],
      cmdclass={"build_ext": CMakeBuild}, options={"build": {"build_base": "build-pip"}},
      data_files=[("bin", [os.path.join(BUILD_DIR, "python", "fluxcal", "_bin", "fluxcal")])],
      zip_safe=False)
