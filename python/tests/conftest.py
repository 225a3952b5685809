# SPDX-License-Identifier: BSD-3-Clause
"""Helpers of the Python tests: run directories written from values, the tool's bare run as the
independent path, and an exact reading of the tool's decimal text back to float32."""

import os
import shutil
import subprocess
from fractions import Fraction

import numpy as np
import pytest

import fluxcal

SOURCE_DIR = os.environ.get("FLUXCAL_SOURCE_DIR",
                            os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
EXAMPLES = os.path.join(SOURCE_DIR, "examples")
GRID = [400.0 + 5.0 * i for i in range(67)]


def real_text(value):
    """A text the tool's reader turns into exactly this float32: numpy's shortest repr of the
    float32, which names it uniquely, or the reader's words for the special values."""
    v = np.float32(value)
    if np.isnan(v):
        return "nan"
    if np.isinf(v):
        return "-inf" if v < 0 else "inf"
    return np.format_float_scientific(v, unique=True, trim="-")


def write_run_dir(path, curve, wavelength, signal, sigma="1.5", divisor="1000.0",
                  header="HD_10700 NIGHT_042 EXP 1200.0 AIR 1.15 JDN 2453748.5 'tau Ceti'",
                  point_count=None):
    """A directory the bare run can run in: fluxcal.in, curve.dat, spec.dat; the output file
    is out.dat. curve is (wavelengths, responses, curve_scale, curve_factor)."""
    os.makedirs(path, exist_ok=True)
    waves, responses, scale, factor = curve
    lines = [f"{real_text(waves[0])} {real_text(responses[0])} {scale} {factor}"]
    lines += [f"{real_text(w)} {real_text(r)}" for w, r in zip(waves[1:], responses[1:])]
    with open(os.path.join(path, "curve.dat"), "w") as f:
        f.write("\n".join(lines) + "\n")
    count = len(wavelength) if point_count is None else point_count
    with open(os.path.join(path, "spec.dat"), "w") as f:
        f.write(f"{count} {header}\n")
        f.writelines(f"{real_text(w)} {real_text(s)}\n" for w, s in zip(wavelength, signal))
    with open(os.path.join(path, "fluxcal.in"), "w") as f:
        f.write(f"curve.dat\nspec.dat\n{sigma}\nout.dat\n{divisor}\n")
    return path


def bare_run(directory):
    """The tool's bare run in the directory, started directly."""
    return subprocess.run([fluxcal.tool_path()], cwd=directory, capture_output=True,
                          stdin=subprocess.DEVNULL)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def exact_float32(text):
    """The float32 nearest to the decimal text (ties to even), by exact rational arithmetic."""
    if text in ("NaN", "+Inf", "-Inf"):
        return np.float32({"NaN": "nan", "+Inf": "inf", "-Inf": "-inf"}[text])
    value = Fraction(text.replace("E", "e"))
    guess = np.float32(float(value))
    candidates = [np.nextafter(guess, np.float32(-np.inf)), guess,
                  np.nextafter(guess, np.float32(np.inf))]
    finite = [c for c in candidates if np.isfinite(c)]

    def key(c):
        return (abs(Fraction(float(c)) - value), int(c.view(np.uint32)) & 1)
    best = min(finite, key=key)
    if value == 0 and text.startswith("-"):
        return np.float32(-0.0)
    return best


def data_lines(path, step=1):
    """The data lines of a calibrated spectrum file (every step-th one) as two float32 arrays,
    read exactly."""
    with open(path) as f:
        lines = f.read().splitlines()[1::step]
    pairs = [line.split() for line in lines]
    return (np.array([exact_float32(p[0]) for p in pairs], dtype=np.float32),
            np.array([exact_float32(p[1]) for p in pairs], dtype=np.float32))


def bits(array):
    return np.asarray(array, dtype=np.float32).view(np.uint32)


@pytest.fixture
def example_dir(tmp_path):
    target = tmp_path / "example"
    shutil.copytree(EXAMPLES, target)
    return target
