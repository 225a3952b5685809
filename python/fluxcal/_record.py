# SPDX-License-Identifier: BSD-3-Clause
"""The record of how a result was made: the build, the settings and every input file read, with
the field names of the tool's run manifest."""

import hashlib
import os
import stat
import warnings

from . import _core
from ._arguments import FluxcalWarning

_facts = _core.build_info()

# What tells one state of a file from another without reading it. The change time is the one
# stamp a writer cannot set back, so a file rewritten and given its old modification time
# still counts as changed.
_IDENTITY = ("st_dev", "st_ino", "st_size", "st_mtime_ns", "st_ctime_ns")


def _identity(status):
    return tuple(getattr(status, name) for name in _IDENTITY)


def _status_of(path):
    try:
        return os.stat(path)
    except (OSError, ValueError):
        return None


class ReadFile:
    """An input file as the library read it: its path and its identity (device, inode, size,
    modification and change times) just before and just after the read, so that its SHA-256
    can be taken later, when a record needs it, from the same bytes or not at all."""

    __slots__ = ("name", "_path", "_role", "_identity", "_reason", "_entry")

    def __init__(self, path, before, after, role="input"):
        self.name = os.fsdecode(os.fspath(path))
        self._path = path
        self._role = role
        self._identity = None
        self._entry = None
        if after is None or not stat.S_ISREG(after.st_mode):
            self._reason = "it is not a regular file, which cannot be read twice"
        elif before is None or _identity(before) != _identity(after):
            self._reason = "it changed while it was read"
        else:
            self._identity = _identity(after)
            self._reason = None

    def __repr__(self):
        return f"ReadFile({self.name!r})"

    def entry(self, stacklevel=1):
        """The manifest's entry of the file: ``name`` (the path as given), ``role``, ``size``
        (bytes, as read; None when unknown) and ``sha256`` (hexadecimal) of its content, taken
        the first time and kept. The digest is None, with a FluxcalWarning naming the file,
        when the file is no longer the one read (or never was a regular file)."""
        if self._entry is None:
            digest = self._digest() if self._reason is None else None
            size = self._identity[2] if self._identity is not None else None
            if digest is None:
                warnings.warn(f"the record names {self.name!r} without its SHA-256: "
                              f"{self._reason}", FluxcalWarning, stacklevel=stacklevel + 1)
            self._entry = {"name": self.name, "role": self._role, "size": size,
                           "sha256": digest}
        return dict(self._entry)

    def _digest(self):
        """The SHA-256 of the file's content while its identity is the one read, else None
        with the reason kept. Opened without blocking, so that a path that has become a pipe
        cannot hang the caller."""
        try:
            fd = os.open(self._path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
        except OSError as error:
            self._reason = f"it can no longer be opened ({error.strerror})"
            return None
        with open(fd, "rb", closefd=True) as f:
            if not self._unchanged(f):
                return None
            digest = hashlib.sha256()
            for chunk in iter(lambda: f.read(1 << 20), b""):
                digest.update(chunk)
            if not self._unchanged(f):
                return None
        return digest.hexdigest()

    def _unchanged(self, f):
        if _identity(os.fstat(f.fileno())) == self._identity:
            return True
        self._reason = "it changed after it was read"
        return False


def read_file(read, path):
    """read(path)'s result and the ReadFile of the file it read, its identity taken just
    before and just after the read (the read's own errors are left to it)."""
    before = _status_of(path)
    result = read(path)
    return result, ReadFile(path, before, _status_of(path))


def entry_of_bytes(path, data, role="input"):
    """The manifest's entry of a file whose whole content, data, has been read."""
    return {"name": os.fsdecode(os.fspath(path)), "role": role, "size": len(data),
            "sha256": hashlib.sha256(data).hexdigest()}


def run_record(sigma, divisor, curve_source, files):
    """The record of one calibration: the build's ``version``, ``commit``, ``extended``
    (what computes the 80-bit arithmetic), the ``architecture`` the package was built for
    (Debian's name: amd64, arm64, ...), the ``sigma`` and ``divisor`` given (before the switch
    value), ``curve_source`` (the curve file's path, or None for a curve from arrays) and
    ``files``, the entries of the input files read."""
    return {"version": _facts["version"], "commit": _facts["commit"],
            "extended": _facts["extended"], "architecture": _facts["architecture"],
            "sigma": float(sigma), "divisor": float(divisor), "curve_source": curve_source,
            "files": [dict(entry) for entry in files if entry is not None]}
