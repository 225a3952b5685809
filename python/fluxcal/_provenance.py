# SPDX-License-Identifier: BSD-3-Clause
"""Proving a result: the bare run with a manifest line, and the verification of a manifest,
both by the tool the package carries (``fluxcal --manifest`` and ``fluxcal --verify``)."""

import json
import os
import subprocess
from dataclasses import dataclass

from ._errors import FluxcalError
from ._tool import RunResult, parse_report, tool_path


def run(directory, check=True, manifest=None):
    """Run the tool's bare run (``fluxcal`` without arguments) in the directory, as a child
    process: it reads the directory's ``fluxcal.in`` and writes its files there, exactly as the
    command does.

    Parameters
    ----------
    directory : path-like
        Where the run runs.
    check : bool
        When true (the default), a status other than 0 raises RunError instead of returning.
    manifest : path-like, optional
        A manifest file (relative to the caller's working directory) to which the run's line is
        appended, as ``fluxcal --manifest`` appends it: the run's status, the build, and the
        ``name``, ``role``, ``size`` (bytes) and ``sha256`` of every file it read and wrote.
        The run's files, output and status are the same as without it.

    Returns
    -------
    RunResult
        The exit ``status`` (0 for success) and the whole ``stdout`` and ``stderr`` text.

    Raises
    ------
    RunError
        With ``check``, for a status other than 0: the status and the report's statement,
        unit, file and reason.
    """
    args = [tool_path()]
    if manifest is not None:
        args += ["--manifest", os.path.abspath(os.fspath(manifest))]
    done = subprocess.run(args, cwd=os.fspath(directory), stdin=subprocess.DEVNULL,
                          capture_output=True, check=False)
    stdout = done.stdout.decode("utf-8", "surrogateescape")
    stderr = done.stderr.decode("utf-8", "surrogateescape")
    if check and done.returncode != 0:
        raise parse_report(done.returncode, stdout, stderr)
    return RunResult(done.returncode, stdout, stderr)


@dataclass
class Verification:
    """The verdict on one line of a manifest.

    Attributes
    ----------
    directory : str or None
        The line's directory as the manifest records it (bytes that are not UTF-8 as
        surrogateescape characters); None for a line that is no manifest record.
    verified : bool
        True when the inputs are unchanged and a new run made the recorded bytes and status.
    verdict : str
        "verified", or what kept the line from being so, as ``fluxcal --verify`` prints it
        ("input changed: 'star.dat'", "differs: 'star_cal.dat' (made again)", ...).
    """

    directory: object
    verified: bool
    verdict: str


def _directory_of(line):
    try:
        record = json.loads(line.decode("utf-8", "surrogateescape"))
    except ValueError:
        return None
    directory = record.get("directory") if isinstance(record, dict) else None
    return directory if isinstance(directory, str) else None


def _verdict_of(printed):
    """The text after the line's label: a quoted directory (which holds no bare apostrophe)
    or "line N"."""
    if printed.startswith("'"):
        return printed[printed.index("'", 1) + 3:]
    return printed.split(": ", 1)[1]


def verify(manifest, jobs=None):
    """Verify every line of a manifest, as ``fluxcal --verify`` does: each recorded input must
    still have its size and SHA-256, each recorded output in the directory its own, and a new
    run in a private scratch directory must give the recorded status, standard output and
    output bytes. The recorded directories are only read.

    Parameters
    ----------
    manifest : path-like
        The manifest; relative directories in it are taken from the current working directory.
    jobs : int, optional
        At most this many lines at once (default: the processors available).

    Returns
    -------
    list of Verification
        One per line of the manifest, in its order.

    Raises
    ------
    FluxcalError
        When the manifest cannot be read.
    """
    path = os.fspath(manifest)
    args = [tool_path(), "--verify", path]
    if jobs is not None:
        args += ["-j", str(int(jobs))]
    done = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, check=False)
    if done.returncode not in (0, 1):
        raise FluxcalError(done.stderr.decode("utf-8", "surrogateescape").strip())
    with open(path, "rb") as f:
        lines = [line for line in f.read().split(b"\n") if line]
    printed = done.stdout.decode("utf-8", "surrogateescape").splitlines()
    if len(printed) != len(lines):
        raise FluxcalError(f"the verification printed {len(printed)} lines for {len(lines)}")
    results = []
    for line, shown in zip(lines, printed):
        verdict = _verdict_of(shown)
        results.append(Verification(_directory_of(line), verdict == "verified", verdict))
    return results
