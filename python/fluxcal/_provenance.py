# SPDX-License-Identifier: BSD-3-Clause
"""Proving a result: the verification of a manifest by the tool the package carries
(``fluxcal --verify``); fluxcal.run appends a run's line to one."""

import json
import os
import subprocess
from dataclasses import dataclass

from ._errors import FluxcalError
from ._tool import tool_path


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
