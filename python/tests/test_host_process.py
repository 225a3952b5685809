# SPDX-License-Identifier: BSD-3-Clause
"""The package inside a host process: failures never end it, never write on descriptor 2, leave
its memory and descriptors flat, and leave its signal dispositions, floating-point environment
and new-handler as they were."""

import ctypes
import ctypes.util
import os
import platform
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import fluxcal
from fluxcal import _core
from conftest import EXAMPLES, bits

LIBM = ctypes.CDLL(ctypes.util.find_library("m"))
FE_UPWARD = {"x86_64": 0x800, "aarch64": 0x400000}[platform.machine()]
FENV_BYTES = 64  # larger than fenv_t on every Linux target


def fp_environment():
    """The floating-point state a caller relies on: the whole fenv_t, but on x86-64 its x87
    part without the last instruction's and operand's addresses (bytes 12 to 27), which record
    where the last x87 instruction ran and are no mode or flag of the caller's."""
    buffer = ctypes.create_string_buffer(FENV_BYTES)
    assert LIBM.fegetenv(buffer) == 0
    if platform.machine() == "x86_64":
        return buffer.raw[:12] + buffer.raw[28:]
    return buffer.raw


def process_status(*fields):
    with open("/proc/self/status") as f:
        lines = dict(line.split(":", 1) for line in f.read().splitlines())
    return tuple(lines[field].strip() for field in fields)


def resident_kib():
    return int(process_status("VmRSS")[0].split()[0])


def descriptor_count():
    return len(os.listdir("/proc/self/fd"))


def failing_reads(directory, count):
    bad = os.path.join(directory, "bad.dat")
    with open(bad, "w") as f:
        f.write("400 1 2 3\n" + "405 1\n" * 40 + "x 1\n")
    for _ in range(count):
        for read, path in ((fluxcal.read_curve, bad),
                           (fluxcal.read_spectrum, os.path.join(directory, "missing.dat"))):
            try:
                read(path)
            except (fluxcal.ReadError, FileNotFoundError):
                pass
            else:
                raise AssertionError("the read did not fail")


def test_ten_thousand_failing_reads_leave_memory_and_descriptors_flat(tmp_path):
    failing_reads(str(tmp_path), 200)  # the interpreter's and the allocator's first growth
    memory, descriptors = resident_kib(), descriptor_count()
    failing_reads(str(tmp_path), 10_000)
    assert descriptor_count() == descriptors
    # A leak of one record, one connection or one exception per read would be 10,000 of them.
    assert resident_kib() - memory < 1024


def test_no_byte_on_descriptor_2_and_the_host_state_kept(tmp_path):
    saved_stderr = os.dup(2)
    signals_before = process_status("SigBlk", "SigIgn", "SigCgt")
    handler_before = _core._new_handler()
    LIBM.fesetround(FE_UPWARD)
    rounding = LIBM.fegetround()
    environment_before = fp_environment()
    try:
        with tempfile.TemporaryFile() as captured:
            os.dup2(captured.fileno(), 2)
            try:
                failing_reads(str(tmp_path), 3)
                curve = fluxcal.read_curve(os.path.join(EXAMPLES, "response.dat"))
                spectrum = fluxcal.read_spectrum(os.path.join(EXAMPLES, "star.dat"))
                result = fluxcal.calibrate(spectrum, curve, np.float32(1.5), np.float32(1000))
                fluxcal.write_calibrated(tmp_path / "out.dat", result, spectrum)
                fluxcal.format_real(np.float32(0.1))
            finally:
                os.dup2(saved_stderr, 2)
            captured.seek(0)
            assert captured.read() == b""
        environment_after = fp_environment()
    finally:
        LIBM.fesetround(0)
        os.close(saved_stderr)
    assert rounding != 0 and environment_after == environment_before
    assert process_status("SigBlk", "SigIgn", "SigCgt") == signals_before
    assert _core._new_handler() == handler_before
    # Rounding upward in the host changed none of the run's results.
    again = fluxcal.calibrate(spectrum, curve, np.float32(1.5), np.float32(1000))
    assert np.array_equal(bits(again.calibrated_value), bits(result.calibrated_value))


def test_threads_share_the_reader_and_the_arithmetic(tmp_path):
    curve = fluxcal.read_curve(os.path.join(EXAMPLES, "response.dat"))
    spectrum = fluxcal.read_spectrum(os.path.join(EXAMPLES, "star.dat"))
    expected = bits(fluxcal.calibrate(spectrum, curve, 1.5, 1000).calibrated_value)

    def one_round(k):
        mine = fluxcal.read_spectrum(os.path.join(EXAMPLES, "star.dat"))
        try:
            fluxcal.read_curve(os.path.join(str(tmp_path), f"missing{k}.dat"))
        except FileNotFoundError:
            pass
        return bits(fluxcal.calibrate(mine, curve, 1.5, 1000).calibrated_value)

    with ThreadPoolExecutor(max_workers=4) as pool:
        for got in pool.map(one_round, range(40)):
            assert np.array_equal(got, expected)
