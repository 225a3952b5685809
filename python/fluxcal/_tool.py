# SPDX-License-Identifier: BSD-3-Clause
"""The tool itself, which the package carries: its bare run in a directory, as a child."""

import os
import re
import subprocess
import sys
from dataclasses import dataclass

from ._errors import RunError

_LOCUS = re.compile(r'At line (\d+) of file [^ \n]+(?: \(Unit (-?\d+)(?: "(.*)")?\))?$')
_MESSAGE_HEADS = ("Zelkor runtime error: ", "Floating point exception: ",
                  "Operating system error: ", "Internal Error: ")


def tool_path():
    """The path of the tool the package carries (installed as the environment's ``fluxcal``
    command, which starts it)."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "_bin", "fluxcal")


@dataclass
class RunResult:
    """The end of one bare run: its exit ``status`` (0 for success) and the whole text it wrote
    on standard output (``stdout``, the terminal line) and on standard error (``stderr``, the
    error report when it failed)."""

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


def run(directory, check=True):
    """Run the tool's bare run (``fluxcal`` without arguments) in the directory, as a child
    process: it reads the directory's ``fluxcal.in`` and writes its files there, exactly as the
    command does. Returns a RunResult; with ``check`` (the default) a status other than 0
    raises RunError instead, with the status and the report's statement, unit, file and
    reason."""
    done = subprocess.run([tool_path()], cwd=os.fspath(directory), stdin=subprocess.DEVNULL,
                          capture_output=True, check=False)
    stdout = done.stdout.decode("utf-8", "surrogateescape")
    stderr = done.stderr.decode("utf-8", "surrogateescape")
    if check and done.returncode != 0:
        raise parse_report(done.returncode, stdout, stderr)
    return RunResult(done.returncode, stdout, stderr)


def main():
    """The environment's ``fluxcal`` command: the tool, with the command's arguments."""
    tool = tool_path()
    try:
        os.execv(tool, ["fluxcal"] + sys.argv[1:])
    except OSError as error:
        sys.exit(f"fluxcal: cannot start {tool}: {error.strerror}")
