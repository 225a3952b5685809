# SPDX-License-Identifier: BSD-3-Clause
"""Bare runs on a Dask cluster of two worker processes on 127.0.0.1, against the tool's own
batch over the same directories: every output file byte for byte."""

import os
import shutil
import subprocess

import pytest

import fluxcal
from conftest import EXAMPLES, read_bytes

distributed = pytest.importorskip("distributed")
from fluxcal.dask import calibrate_directories  # noqa: E402

OUTPUTS = ("star_cal.dat", "minimum.out")


def make_directories(root, count):
    """count copies of the example, every third with a broken spectrum."""
    directories = []
    for k in range(count):
        directory = os.path.join(root, f"run{k}")
        shutil.copytree(EXAMPLES, directory)
        if k % 3 == 2:
            with open(os.path.join(directory, "star.dat"), "a") as f:
                f.write("\n")
            with open(os.path.join(directory, "star.dat"), "r+") as f:
                f.seek(0)
                f.write("2049")  # one point more than the file holds
        directories.append(directory)
    return directories


def test_cluster_runs_give_the_batchs_files(tmp_path):
    on_cluster = make_directories(str(tmp_path / "cluster"), 6)
    by_batch = make_directories(str(tmp_path / "batch"), 6)
    listing = tmp_path / "dirs.txt"
    listing.write_text("".join(d + "\n" for d in by_batch))
    batch = subprocess.run([fluxcal.tool_path(), "-j", "2", "--dirs-from", str(listing)],
                           capture_output=True)
    assert batch.returncode == 2  # the largest status of the runs

    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address=None)
    try:
        with distributed.Client(cluster) as client:
            results = calibrate_directories(on_cluster, client)
    finally:
        cluster.close()

    for k, (mine, theirs) in enumerate(zip(on_cluster, by_batch)):
        result = results[mine]
        if k % 3 == 2:
            assert isinstance(result, fluxcal.RunError)
            assert (result.status, result.statement, result.unit, result.reason) == (
                2, 67, 26, "End of file")
        else:
            assert isinstance(result, fluxcal.RunResult) and result.status == 0
        for name in OUTPUTS:
            path = os.path.join(theirs, name)
            if os.path.exists(path):
                assert read_bytes(os.path.join(mine, name)) == read_bytes(path)
            else:
                assert not os.path.exists(os.path.join(mine, name))
