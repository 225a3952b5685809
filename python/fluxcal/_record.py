# SPDX-License-Identifier: BSD-3-Clause
"""The record of how a result was made: the build, the settings and every input file read, with
the field names of the tool's run manifest."""

import hashlib
import os
import stat

from . import _core

_facts = _core.build_info()


def file_entry(path, role="input"):
    """The manifest's entry of a file: ``name`` (the path as given), ``role``, ``size`` (bytes)
    and ``sha256`` (hexadecimal) of its content now; None for a file that is not a regular file
    (a pipe, a device), which cannot be read twice."""
    name = os.fsdecode(os.fspath(path))
    digest = hashlib.sha256()
    size = 0
    try:
        with open(path, "rb") as f:
            if not stat.S_ISREG(os.fstat(f.fileno()).st_mode):
                return None
            for chunk in iter(lambda: f.read(1 << 20), b""):
                digest.update(chunk)
                size += len(chunk)
    except OSError:
        return None
    return {"name": name, "role": role, "size": size, "sha256": digest.hexdigest()}


def entry_of_bytes(path, data, role="input"):
    """The manifest's entry of a file whose whole content, data, has been read."""
    return {"name": os.fsdecode(os.fspath(path)), "role": role, "size": len(data),
            "sha256": hashlib.sha256(data).hexdigest()}


def run_record(sigma, divisor, curve_source, files):
    """The record of one calibration: the build's ``version``, ``commit``, ``extended``
    (what computes the 80-bit arithmetic), the ``architecture`` the package was built for (Debian's name: amd64, arm64, ...), the ``sigma`` and
    ``divisor`` given (before the switch value), ``curve_source`` (the curve file's path, or
    None for a curve from arrays) and ``files``, the entries of the input files read."""
    return {"version": _facts["version"], "commit": _facts["commit"],
            "extended": _facts["extended"], "architecture": _facts["architecture"],
            "sigma": float(sigma), "divisor": float(divisor), "curve_source": curve_source,
            "files": [dict(entry) for entry in files if entry is not None]}
