# SPDX-License-Identifier: BSD-3-Clause
"""The package's errors, and how a failing step of the run becomes one of them."""

import errno as _errno
import os

from . import _core


def _step_words(statement):
    """The failing step in the words of the run's step table ("reading a point of the
    spectrum"), or None without a statement."""
    return _core.step_words(statement) if statement else None

#: The status a bare run ends with after a run error.
RUN_ERROR_STATUS = 2


class FluxcalError(ValueError):
    """Base of the package's errors: the inputs or the run failed."""


class ReadError(FluxcalError):
    """A file could not be read as the run reads it.

    ``str()`` of it names the reason, the step, the file and the record.

    Parameters
    ----------
    reason : str
        The tool's own message (for example "Bad real number in item 2 of list input" or
        "End of file").
    file : str
        The file's path, without trailing blanks (the run takes a name without them).
    record : int or None
        The number of the record (line, from 1) whose value was bad, or None when the file
        ended before the values the step needed (the reason is then "End of file").
    statement : int
        The run's statement number of the failing step.
    report : str
        The error report the bare run would have written on standard error.

    Attributes
    ----------
    step : str
        The failing step in words.
    """

    def __init__(self, reason, file, record, statement, report):
        where = f"record {record}" if record is not None else "the end of the file"
        step = _step_words(statement)
        during = f"{step} (statement {statement}), " if step else ""
        super().__init__(f"{reason}: {during}in {file!r} at {where}")
        self.reason = reason
        self.file = file
        self.record = record
        self.statement = statement
        self.report = report

    @property
    def step(self):
        return _step_words(self.statement)

    def __reduce__(self):
        return (ReadError, (self.reason, self.file, self.record, self.statement, self.report))


class RunError(FluxcalError):
    """A bare run ended with a status other than 0.

    Its parts are parsed from the report on standard error, each None when the report does not
    give it; ``str()`` of it names the status, the reason, the step and the file (a bare run's
    report names no record).

    Parameters
    ----------
    status : int
        The run's exit status.
    statement : int or None
        The statement number of the failing step.
    unit : int or None
        The unit number.
    file : str or None
        The unit's file name as the report quotes it, without its trailing blanks.
    reason : str or None
        The report's message.
    stdout, stderr : str
        The run's whole output.

    Attributes
    ----------
    step : str
        The failing step in words.
    """

    def __init__(self, status, statement, unit, file, reason, stdout="", stderr=""):
        super().__init__(_run_error_text(status, statement, unit, file, reason))
        self.status = status
        self.statement = statement
        self.unit = unit
        self.file = file
        self.reason = reason
        self.stdout = stdout
        self.stderr = stderr

    @property
    def step(self):
        return _step_words(self.statement)

    def __reduce__(self):
        return (RunError, (self.status, self.statement, self.unit, self.file, self.reason,
                           self.stdout, self.stderr))


def _run_error_text(status, statement, unit, file, reason):
    """What str() of a RunError says: the status, the reason, the step and the file; a bare
    run's report names no record."""
    parts = [f"fluxcal ended with status {status}"]
    if reason is not None:
        parts.append(f": {reason}")
    step = _step_words(statement)
    if step:
        parts.append(f", {step} (statement {statement})")
    if file is not None:
        parts.append(f", in {file!r}")
    elif unit is not None:
        parts.append(f", on unit {unit}")
    return "".join(parts)


END_OF_FILE_KIND = -1
#: A file the library does not open: a named pipe or a device given as an input.
REFUSED_FILE_KIND = 300


def _record_at(path, position):
    """The number (from 1) of the record the reader had taken when it failed at the byte
    position: the reader takes a record whole, its line feed included, before it looks at its
    values, so the position lies just after the failing record."""
    if position <= 0:
        return None
    # Counted piece by piece: a failing record may be a gigabyte long.
    feeds, left, last = 0, position, b""
    try:
        with open(path, "rb") as f:
            while left > 0:
                piece = f.read(min(left, 1 << 20))
                if not piece:
                    return None
                feeds += piece.count(b"\n")
                left -= len(piece)
                last = piece[-1:]
    except OSError:
        return None
    return feeds + (0 if last == b"\n" else 1)


def translate(failure, path):
    """The Python error for a failure of the extension (fluxcal._core.Failure)."""
    (status, kind, statement, unit, file_name, position, reason, error_number,
     report) = failure.args
    if status == 1:
        return MemoryError(reason)
    if status != RUN_ERROR_STATUS:
        return RuntimeError(f"fluxcal internal error: {reason}")
    # The run takes a name without its trailing blanks, the caller's path too.
    name = os.fsdecode(file_name or path).rstrip(" ")
    if kind == 1:
        return OSError(error_number or _errno.EIO, reason, name)
    if unit is None or kind == REFUSED_FILE_KIND:
        return FluxcalError(reason)
    record = None if kind == END_OF_FILE_KIND else _record_at(name, position)
    return ReadError(reason, name, record, statement, report)
