# SPDX-License-Identifier: BSD-3-Clause
# The Python package's reference, built by make docs from the package in build/python (which
# PYTHONPATH names) with Sphinx, autodoc and numpydoc; no network is needed.
import fluxcal

project = "fluxcal for Python"
author = "the fluxcal developers"
copyright = "the fluxcal developers, BSD-3-Clause"
release = fluxcal.__version__
version = release

extensions = ["sphinx.ext.autodoc", "numpydoc"]
autodoc_member_order = "bysource"
autodoc_typehints = "none"
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
# Every parameter documented and no documented parameter that is not there.
numpydoc_validation_checks = {"PR01", "PR02"}
html_theme = "alabaster"
html_static_path = []
exclude_patterns = ["_build"]
