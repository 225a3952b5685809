# SPDX-License-Identifier: BSD-3-Clause
"""fluxcal for Dask: bare runs in many directories on a distributed cluster. Needs
dask.distributed; every worker must see the directories at the same paths."""

import os

from ._errors import RunError
from ._tool import run

__all__ = ["calibrate_directories"]


def _run_one(directory):
    try:
        return run(directory, check=True)
    except RunError as error:
        return error


def calibrate_directories(directories, client):
    """Submit one bare run per directory to the Dask ``client`` and wait for them all.

    Returns a dict from each directory (as given) to its RunResult (status 0) or to the
    RunError of its failed run; a failed run never stops the others. Each run is the tool's
    bare run in that directory, as ``fluxcal`` with no arguments would make it there."""
    directories = [os.fspath(d) for d in directories]
    futures = client.map(_run_one, directories, pure=False)
    return dict(zip(directories, client.gather(futures)))
