# SPDX-License-Identifier: BSD-3-Clause
"""Many threads and a forked child in the package's calls: every call sees only its own files,
gives what one thread alone gives, and never changes the process's working directory; a named
pipe or a device given as an input is refused at once, and Ctrl-C ends a blocked call."""

import itertools
import os
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import fluxcal
from conftest import GRID, bits, read_bytes, write_run_dir

THREADS = 8
OPERATIONS = ("read", "check", "calibrate", "write")


def run_dirs(root, count, points=400):
    """Directories whose spectra differ in every point, so that a call that saw another
    directory's file gives another result."""
    curve = (GRID, [1.0 + 0.01 * i for i in range(67)], 1.0, 1.0)
    dirs = []
    step = 320.0 / points
    for k in range(count):
        wavelength = [401.0 + step * i for i in range(points)]
        signal_ = [10.0 + k + 0.25 * i for i in range(points)]
        dirs.append(write_run_dir(os.path.join(root, f"d{k}"), curve, wavelength, signal_))
    return dirs


def one_call(operation, directory, out_name):
    """The operation on the directory's files, as comparable values."""
    curve = fluxcal.read_curve(os.path.join(directory, "curve.dat"))
    spectrum = fluxcal.read_spectrum(os.path.join(directory, "spec.dat"))
    if operation == "read":
        return bits(spectrum.wavelength).tobytes() + bits(spectrum.signal).tobytes()
    if operation == "check":
        found = fluxcal.check_inputs(directory)
        return (found.status, found.result, [f.message for f in found.findings])
    result = fluxcal.calibrate(spectrum, curve, 1.5, 1000)
    if operation == "calibrate":
        return bits(result.calibrated_value).tobytes()
    out = os.path.join(directory, out_name)
    fluxcal.write_calibrated(out, result, spectrum)
    fluxcal.write_extrema(os.path.join(directory, out_name + ".min"), result)
    return read_bytes(out) + read_bytes(out + ".min")


def test_eight_threads_in_every_mix_give_one_threads_results(tmp_path):
    dirs = run_dirs(str(tmp_path), THREADS)
    expected = {(op, k): one_call(op, dirs[k], "alone.dat")
                for op in OPERATIONS for k in range(THREADS)}
    cwd = os.getcwd()
    # Every mix of the four calls over the eight threads, each thread in a directory of its own.
    mixes = [mix for size in range(1, 5) for mix in itertools.combinations(OPERATIONS, size)]
    with ThreadPoolExecutor(max_workers=THREADS) as pool:
        for mix in mixes:
            for _ in range(3):
                jobs = [(mix[k % len(mix)], k) for k in range(THREADS)]
                results = pool.map(lambda job: one_call(job[0], dirs[job[1]], f"t{job[1]}.dat"),
                                   jobs)
                for job, got in zip(jobs, results):
                    assert got == expected[job], (mix, job)
    assert os.getcwd() == cwd


def test_a_relative_name_lands_in_the_working_directory_while_others_check(tmp_path,
                                                                           monkeypatch):
    dirs = run_dirs(str(tmp_path / "checked"), THREADS)
    home = tmp_path / "home"
    home.mkdir()
    monkeypatch.chdir(home)
    spectrum = fluxcal.read_spectrum(os.path.join(dirs[0], "spec.dat"))
    result = fluxcal.calibrate(spectrum, fluxcal.read_curve(os.path.join(dirs[0], "curve.dat")),
                               1.5, 1000)
    fluxcal.write_extrema("alone.out", result)

    def check(k):
        for _ in range(30):
            assert fluxcal.check_inputs(dirs[k]).status == 0

    def write(k):
        for i in range(30):
            fluxcal.write_extrema(f"mine{k}_{i}.out", result)

    with ThreadPoolExecutor(max_workers=THREADS) as pool:
        jobs = [pool.submit(check if k % 2 else write, k) for k in range(THREADS)]
        for job in jobs:
            job.result()
    wanted = {f"mine{k}_{i}.out" for k in range(0, THREADS, 2) for i in range(30)}
    assert set(os.listdir(home)) == wanted | {"alone.out"}
    for name in wanted:
        assert read_bytes(home / name) == read_bytes(home / "alone.out")
    for d in dirs:
        assert sorted(os.listdir(d)) == ["curve.dat", "fluxcal.in", "spec.dat"]


def test_a_child_forked_during_calls_works(tmp_path):
    """Threads go on reading while the main thread forks: the child's own calls neither hang
    nor fail, whatever the other threads were doing at the fork."""
    dirs = run_dirs(str(tmp_path), 4)
    expected = one_call("calibrate", dirs[0], "x")
    stop = False

    def keep_reading(k):
        while not stop:
            one_call("read", dirs[k], "x")

    with ThreadPoolExecutor(max_workers=3) as pool:
        readers = [pool.submit(keep_reading, k) for k in (1, 2, 3)]
        try:
            for _ in range(40):
                time.sleep(0.005)
                pid = os.fork()
                if pid == 0:
                    try:
                        ok = one_call("calibrate", dirs[0], "x") == expected
                        ok = ok and fluxcal.check_inputs(dirs[0]).status == 0
                    finally:
                        os._exit(0 if ok else 1)
                assert wait_or_kill(pid, 20) == 0
        finally:
            stop = True
        for reader in readers:
            reader.result()


def wait_or_kill(pid, seconds):
    """The child's exit status; a child still going after the time is killed and fails."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    pytest.fail("the forked child hung")


@pytest.mark.parametrize("make, kind", [
    (lambda path: os.mkfifo(path), "a named pipe"),
    (lambda path: os.symlink("/dev/zero", path), "a character device"),
])
@pytest.mark.parametrize("read", [fluxcal.read_control, fluxcal.read_curve,
                                  fluxcal.read_spectrum])
def test_a_pipe_or_a_device_as_input_is_refused_at_once(tmp_path, make, kind, read):
    path = str(tmp_path / "input")
    make(path)
    raised = []

    def call():
        try:
            read(path)
        except fluxcal.FluxcalError as error:
            raised.append(error)

    reader = threading.Thread(target=call, daemon=True)
    reader.start()
    reader.join(5)
    if reader.is_alive() and kind == "a named pipe":
        with open(path, "wb"):  # the end of data lets the waiting read go
            pass
        reader.join()
        pytest.fail("the read waited for a writer")
    assert [str(e) for e in raised] == [f'"{path}" is {kind}, which a library call does not read']


CHILD = r"""
import sys
import fluxcal
spectrum = fluxcal.read_spectrum(sys.argv[2] + "/spec.dat")
result = fluxcal.calibrate(spectrum, fluxcal.read_curve(sys.argv[2] + "/curve.dat"), 1.5, 1000)
print("ready", flush=True)
try:
    # Far more lines than the pipe holds, and no reader: the write waits for one.
    fluxcal.write_calibrated(sys.argv[1], result, spectrum)
except KeyboardInterrupt:
    print("interrupted", flush=True)
# Nothing of the interrupted call is left behind: the next one works.
fluxcal.write_calibrated(sys.argv[2] + "/after.dat", result, spectrum)
print("after", flush=True)
"""


def test_ctrl_c_ends_a_call_blocked_on_a_named_pipe(tmp_path):
    (directory,) = run_dirs(str(tmp_path), 1, points=20000)
    fifo = str(tmp_path / "pipe")
    os.mkfifo(fifo)
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, fifo, directory], stdout=subprocess.PIPE,
        stderr=subprocess.PIPE, env=dict(os.environ),
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        assert child.stdout.readline() == b"ready\n"
        time.sleep(0.5)  # long enough for the pipe to fill and the write to block
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=20)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert (out, child.returncode) == (b"interrupted\nafter\n", 0), err


MEMORY_CHILD = r"""
import sys
import fluxcal

def peak_kib():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))

before = peak_kib()
for read in (fluxcal.read_spectrum, fluxcal.read_control):
    try:
        read(sys.argv[1])
    except fluxcal.ReadError as error:
        assert error.reason == "Reading more data than the record size (RECL)", error.reason
    else:
        raise AssertionError("the huge record was read")
print(peak_kib() - before)
"""


def test_a_two_gib_record_fails_within_a_few_mib(tmp_path):
    """One record of 2 GiB (a sparse file without a line feed) fails at its read step with the
    record-size error, as ever, while the process's peak memory grows by a few MiB at most."""
    big = tmp_path / "big.dat"
    with open(big, "wb") as f:
        f.truncate(2 << 30)
    # Under AddressSanitizer (make check-module-asan) freed memory is held back on purpose, a
    # quarantine of up to 256 MiB: the peak would be the sanitizer's, not the reader's.
    env = dict(os.environ)
    if "libasan" in env.get("LD_PRELOAD", ""):
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") +
                               ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0")
    done = subprocess.run([sys.executable, "-c", MEMORY_CHILD, str(big)], capture_output=True,
                          timeout=120, env=env)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) < 64 * 1024
