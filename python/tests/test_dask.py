# SPDX-License-Identifier: BSD-3-Clause
"""fluxcal on a Dask cluster of two worker processes, every listener on 127.0.0.1: bare runs
against the tool's own batch over the same directories, every output file byte for byte, and
a dask array of many spectra against calibrate_many, row for row."""

import os
import shutil
import subprocess

import astropy.units as u
import numpy as np
import pytest

import fluxcal
from conftest import EXAMPLES, GRID, bits, read_bytes

distributed = pytest.importorskip("distributed")
psutil = pytest.importorskip("psutil")  # Debian's python3-distributed depends on it
da = pytest.importorskip("dask.array")
import fluxcal.dask  # noqa: E402
from fluxcal.dask import calibrate_array, calibrate_directories  # noqa: E402

OUTPUTS = ("star_cal.dat", "minimum.out")
LOOPBACK = ("127.0.0.1", "::1")


def listeners():
    """The listening TCP sockets of this process and of every process it started."""
    me = psutil.Process()
    found = []
    for process in [me] + me.children(recursive=True):
        try:
            connections = process.connections(kind="inet")
        except psutil.NoSuchProcess:
            continue
        found += [(process.pid, c.laddr.ip, c.laddr.port) for c in connections
                  if c.status == psutil.CONN_LISTEN]
    return found


@pytest.fixture(scope="module")
def client():
    """A client of a cluster of two worker processes whose every listener, the scheduler's
    and the workers' dashboards included, is on 127.0.0.1; closed, and its processes gone,
    whatever the tests did."""
    before = {p.pid for p in psutil.Process().children(recursive=True)}
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                       worker_dashboard_address="127.0.0.1:0")
    started = [p for p in psutil.Process().children(recursive=True) if p.pid not in before]
    try:
        with distributed.Client(cluster) as connected:
            yield connected
    finally:
        cluster.close()
        for process in started:  # each started process by its id, should one be left
            try:
                process.wait(timeout=10)
            except psutil.TimeoutExpired:
                process.kill()


def test_nothing_listens_beyond_loopback(client):
    found = listeners()
    workers = client.scheduler_info()["workers"]
    assert len(workers) == 2
    # The scheduler, its dashboard, and each worker's listener and dashboard at least.
    assert len(found) >= 6
    assert [entry for entry in found if entry[1] not in LOOPBACK] == []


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


def test_cluster_runs_give_the_batchs_files(tmp_path, client):
    on_cluster = make_directories(str(tmp_path / "cluster"), 6)
    by_batch = make_directories(str(tmp_path / "batch"), 6)
    listing = tmp_path / "dirs.txt"
    listing.write_text("".join(d + "\n" for d in by_batch))
    batch = subprocess.run([fluxcal.tool_path(), "-j", "2", "--dirs-from", str(listing)],
                           capture_output=True)
    assert batch.returncode == 2  # the largest status of the runs

    results = calibrate_directories(on_cluster, client)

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


def test_each_directory_has_its_own_result_relative_paths_from_the_caller(tmp_path, client,
                                                                           monkeypatch, capsys):
    make_directories(str(tmp_path), 2)
    monkeypatch.chdir(tmp_path)
    results = calibrate_directories(["run0", "missing", os.path.join(".", "run1")], client,
                                    progress=True)
    assert list(results) == ["run0", "missing", os.path.join(".", "run1")]
    assert results["run0"].status == 0 and results[os.path.join(".", "run1")].status == 0
    assert isinstance(results["missing"], FileNotFoundError)
    assert read_bytes(tmp_path / "run0" / "star_cal.dat") == read_bytes(
        tmp_path / "run1" / "star_cal.dat")
    assert "100%" in capsys.readouterr().out  # Dask's progress bar, at its end


def test_a_dask_array_of_a_hundred_thousand_spectra_is_calibrate_many(client):
    rng = np.random.default_rng(28)
    wavelength = np.linspace(395, 735, 40, dtype=np.float32)
    signal = rng.uniform(-100, 70000, (100_000, wavelength.size)).astype(np.float32)
    signal[::997, 5] = np.nan
    curve = fluxcal.Curve(np.float32(1), np.float32(2.5), np.float32(1.2),
                          np.array(GRID, dtype=np.float32),
                          np.linspace(0.38, 1.04, 67, dtype=np.float32))
    expected = fluxcal.calibrate_many(wavelength, signal, curve, 1.5, 1000).calibrated_value
    # Blocks of rows and of points, which calibrate_array joins along the points.
    lazy = calibrate_array(wavelength, da.from_array(signal, chunks=(7000, 15)), curve, 1.5, 1000)
    got = client.compute(lazy).result()
    assert got.shape == expected.shape and got.dtype == np.float32
    assert np.array_equal(bits(got), bits(expected))
    # And on the local threads, with no cluster at all.
    local = calibrate_array(wavelength, da.from_array(signal[:5000], chunks=1000), curve, 1.5,
                            1000).compute(scheduler="threads")
    assert np.array_equal(bits(local), bits(expected[:5000]))


def test_calibrate_array_refuses_what_is_not_a_dask_array():
    with pytest.raises(TypeError, match="dask.array"):
        calibrate_array([401], [[1.0]], None, 1, 1)


def test_a_curve_quantity_is_converted_to_the_curve_unit_in_every_block(client):
    # The run's grid is 400 to 730 in the curve's unit, here Angstrom: 40.25 nm is 402.5
    # Angstrom, between the responses 1 and 2, so 10 above signal_min gives 15.
    curve = fluxcal.Curve(np.float32(1), np.float32(1), np.float32(1), np.array(GRID) * u.AA,
                          np.array([1.0] + [2.0] * 66, dtype=np.float32))
    rows = da.from_array(np.array([[0, 0, 10, 20, 30, 0]] * 4, dtype=np.float32), chunks=2)
    values = calibrate_array([39, 39.5, 40.25, 40.5, 41, 74] * u.nm, rows, curve, 1, 1,
                             curve_unit=u.AA)
    assert client.compute(values).result().tolist() == [[15.0, 40.0]] * 4
