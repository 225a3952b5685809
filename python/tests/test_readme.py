# SPDX-License-Identifier: BSD-3-Clause
"""The README's Python example, run as written in a copy of the example: it writes the tool's
own files and the plot."""

import os
import re
import subprocess
import sys

import pytest

import fluxcal
from conftest import SOURCE_DIR, read_bytes


def readme_example():
    with open(os.path.join(SOURCE_DIR, "README.md")) as f:
        section = f.read().split("## From Python\n", 1)[1].split("\n## ", 1)[0]
    block = re.search(r"((?:\n    .*|\n)*?\n    import fluxcal(?:\n    .*|\n)*)", section).group(1)
    return "\n".join(line[4:] for line in block.strip("\n").splitlines())


def test_readme_example_writes_the_tools_files(example_dir, tmp_path):
    pytest.importorskip("matplotlib")
    code = readme_example()
    assert code.startswith("import fluxcal") and "plt.savefig" in code
    environment = dict(os.environ, MPLBACKEND="Agg", MPLCONFIGDIR=str(tmp_path / "mpl"))
    subprocess.run([sys.executable, "-c", code], cwd=example_dir, env=environment, check=True)
    assert os.path.getsize(example_dir / "star_cal.png") > 0
    written = {name: read_bytes(example_dir / name) for name in ("star_cal.dat", "minimum.out")}
    for name in written:
        os.remove(example_dir / name)
    fluxcal.run(example_dir)
    for name, content in written.items():
        assert read_bytes(example_dir / name) == content
