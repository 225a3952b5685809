# SPDX-License-Identifier: BSD-3-Clause
"""The Python package against the same computations called from C++ and against numpy.

    python3 bench/python_bench.py PYTHON_REFERENCE [ENVIRONMENT_COMMAND]

calibrate on 2,000,000 points beside the C++ call of the same scan and arithmetic (target:
within 1.2x); read_spectrum of that file beside the run's own reading from C++ (within 1.2x)
and numpy.loadtxt (at least 5x slower); the per-call overhead of calibrate on 2068 points;
calibrate_many on the same 2,000,000 points as rows of a cube, per point beside the one large
calibrate (target: at least 0.9x its speed). With the fluxcal command of an environment the
package is installed in, its start (``--version``) beside the tool's own (within 1.2x). The
two sides run by turns, and each figure is the best of its turns."""

import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import fluxcal

TURNS = 5


def best(call, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def write_spectrum(path, count, rng):
    wavelength = np.sort(rng.uniform(395.0, 735.0, count)).astype(np.float32)
    signal = rng.uniform(0.0, 60000.0, count).astype(np.float32)
    with open(path, "w") as f:
        f.write(f"{count} HD_10700 NIGHT_042 EXP 1200.0 AIR 1.15 JDN 2453748.5 'bench'\n")
        # The example's columns: wavelengths to 0.001, signals to 0.01.
        np.savetxt(f, np.column_stack([wavelength, signal]), fmt=["%8.3f", "%10.2f"])


def reference(program, *args):
    done = subprocess.run([program, *map(str, args)], capture_output=True, text=True, check=True)
    return float(done.stdout)


def one_start(command):
    """The time of one start of the command, to its end, its output to /dev/null."""
    start = time.perf_counter()
    pid = os.posix_spawn(command[0], command, os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
    os.waitpid(pid, 0)
    return time.perf_counter() - start


def command_start(command, starts=1000):
    """The environment's command beside the tool, one start of each by turns; the medians."""
    tool, environment = [], []
    for _ in range(starts):
        tool.append(one_start([fluxcal.tool_path(), "--version"]))
        environment.append(one_start([command, "--version"]))
    tool_median, environment_median = np.median(tool), np.median(environment)
    print(f"{'the fluxcal command, --version (median)':44s} env    "
          f"{environment_median * 1e3:9.3f} ms   tool {tool_median * 1e3:9.3f} ms   "
          f"ratio {environment_median / tool_median:5.2f}")


def many_rows(curve, spectrum, rows):
    """calibrate_many over the spectrum's points cut into rows of one grid: the same count of
    points as the one large calibrate, on the grid of its first points."""
    points = spectrum.wavelength.size // rows
    wavelength = spectrum.wavelength[::rows][:points]  # sorted, over the whole range
    signal = spectrum.signal[:rows * points].reshape(rows, points)
    return lambda: fluxcal.calibrate_many(wavelength, signal, curve, 1.5, 1000)


def main():
    program = sys.argv[1]
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    curve_path = os.path.join(source, "response.dat")
    curve = fluxcal.read_curve(curve_path)
    rng = np.random.default_rng(2026)
    with tempfile.TemporaryDirectory() as scratch:
        big = os.path.join(scratch, "big.dat")
        small = os.path.join(scratch, "small.dat")
        write_spectrum(big, 2_000_000, rng)
        write_spectrum(small, 2068, rng)
        spectrum = fluxcal.read_spectrum(big)

        py_calibrate, cpp_calibrate, py_read, cpp_read = [], [], [], []
        shapes = {rows: many_rows(curve, spectrum, rows) for rows in (1000, 100_000)}
        many = {rows: [] for rows in shapes}
        for _ in range(TURNS):
            py_calibrate.append(best(lambda: fluxcal.calibrate(spectrum, curve, 1.5, 1000), 3))
            for rows, call in shapes.items():
                many[rows].append(best(call, 3))
            cpp_calibrate.append(reference(program, "calibrate", curve_path, big, 3))
            py_read.append(best(lambda: fluxcal.read_spectrum(big), 1))
            cpp_read.append(reference(program, "read", big, 1))
        loadtxt = best(lambda: np.loadtxt(big, skiprows=1, dtype=np.float64), 1)

        small_spectrum = fluxcal.read_spectrum(small)
        per_call = best(lambda: [fluxcal.calibrate(small_spectrum, curve, 1.5, 1000)
                                 for _ in range(1000)], 5) / 1000
        small_cpp = reference(program, "calibrate", curve_path, small, 2000)

    def show(name, python, cpp):
        print(f"{name:44s} python {python * 1e3:9.3f} ms   C++ {cpp * 1e3:9.3f} ms   "
              f"ratio {python / cpp:5.2f}")

    show("calibrate, 2,000,000 points", min(py_calibrate), min(cpp_calibrate))
    show("read_spectrum, 2,000,000 points", min(py_read), min(cpp_read))
    print(f"{'numpy.loadtxt, 2,000,000 points':44s} {loadtxt * 1e3:9.3f} ms, "
          f"{loadtxt / min(py_read):5.1f}x read_spectrum's time")
    print(f"{'calibrate, 2068 points, per call':44s} python {per_call * 1e6:9.1f} us   "
          f"C++ {small_cpp * 1e6:9.1f} us   overhead {(per_call - small_cpp) * 1e6:7.1f} us")
    for rows, times in many.items():
        print(f"{f'calibrate_many, {rows:,} rows of {2_000_000 // rows:,}':44s} "
              f"{min(times) * 1e3:9.3f} ms   one calibrate {min(py_calibrate) * 1e3:9.3f} ms   "
              f"speed {min(py_calibrate) / min(times):5.2f}x")
    if len(sys.argv) > 2:
        command_start(sys.argv[2])


if __name__ == "__main__":
    main()
