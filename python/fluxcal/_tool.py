# SPDX-License-Identifier: BSD-3-Clause
"""The tool itself, which the package carries: its bare run in a directory, as a child."""

import os
import re
import subprocess
from dataclasses import dataclass

from ._errors import RunError

_LOCUS = re.compile(r'At line (\d+) of file [^ \n]+(?: \(Unit (-?\d+)(?: "(.*)")?\))?$')
_MESSAGE_HEADS = ("Zelkor runtime error: ", "Floating point exception: ",
                  "Operating system error: ", "Internal Error: ")


def tool_path():
    """The path of the tool the package carries.

    Returns
    -------
    str
        The tool's path inside the package; the environment's ``fluxcal`` command is a copy
        of it.
    """
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "_bin", "fluxcal")


@dataclass
class RunResult:
    """The end of one bare run.

    Parameters
    ----------
    status : int
        Its exit status, 0 for success.
    stdout : str
        The whole text it wrote on standard output (the terminal line).
    stderr : str
        The whole text it wrote on standard error (the error report when it failed).
    """

    status: int
    stdout: str
    stderr: str


def parse_report(status, stdout, stderr):
    """The RunError of a failed run, its parts taken from the report on standard error."""
    statement = unit = file = reason = None
    for line in stderr.splitlines():
        locus = _LOCUS.match(line)
        if locus and statement is None:
            statement = int(locus.group(1))
            unit = int(locus.group(2)) if locus.group(2) is not None else None
            file = locus.group(3).rstrip(" ") if locus.group(3) is not None else None
            continue
        for head in _MESSAGE_HEADS:
            if line.startswith(head) and reason is None:
                reason = line[len(head):]
    return RunError(status, statement, unit, file, reason, stdout, stderr)


def run(directory, check=True, manifest=None):
    """Run the tool's bare run (``fluxcal`` without arguments) in the directory, as a child.

    It reads the directory's ``fluxcal.in`` and writes its files there, exactly as the command
    does.

    Parameters
    ----------
    directory : str or os.PathLike
        The run's directory.
    check : bool, optional
        Whether a status other than 0 raises RunError (the default) rather than being returned.
    manifest : str or os.PathLike, optional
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
        With ``check``, a run that failed: its status and the report's statement, unit, file
        and reason.
    FileNotFoundError
        The directory does not exist.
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
