#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# A build tree configured while GoogleTest was missing gets the tests at its next build once
# GoogleTest is installed, with no clean and no hand-run cmake.
#   configure_after_install.sh SOURCE_DIR CMAKE
# The build looks in a root of its own (CMAKE_FIND_ROOT_PATH), where GoogleTest is first absent
# and then installed, by copying the files of Debian's libgtest-dev into it; a package database
# of its own stands for dpkg's, and the install changes it as dpkg's would change.
set -eu
source_dir=$1
cmake=$2

files=$(dpkg-query -L libgtest-dev) || { echo "libgtest-dev is not installed" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
mkdir -p "$root"
: >"$scratch/status"

# -DFLUXCAL_PYTHON=OFF: the Python module's packages are not looked for in the root.
"$cmake" -S "$source_dir" -B "$scratch/build" -DFLUXCAL_PYTHON=OFF -DFLUXCAL_EXHAUSTIVE_TESTS=OFF \
    -DFLUXCAL_PACKAGE_DATABASE="$scratch/status" -DCMAKE_FIND_ROOT_PATH="$root" \
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DFastFloat_DIR="$source_dir/cmake/cross" \
    >"$scratch/first.log" 2>&1 || { cat "$scratch/first.log"; exit 1; }
if ! grep -q "Missing: GoogleTest" "$scratch/first.log"; then
    cat "$scratch/first.log"
    echo "the first configure did not find GoogleTest missing" >&2
    exit 1
fi
# The build's targets, as the generated build system lists them.
targets() { "$cmake" --build "$scratch/build" --target help >"$scratch/targets.txt" && cat "$scratch/targets.txt"; }
if targets | grep -q files_tests; then
    echo "the tests are there before GoogleTest is" >&2
    exit 1
fi

# The install: the package's files in the root, and the database changed.
for file in $files; do
    [ -f "$file" ] && cp --parents "$file" "$root"
done
echo "Package: libgtest-dev" >>"$scratch/status"

"$cmake" --build "$scratch/build" --target fluxcal_build_facts >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log"; exit 1; }
if ! grep -q "GoogleTest found: the tests are on" "$scratch/build.log"; then
    cat "$scratch/build.log"
    echo "the build after the install did not configure again" >&2
    exit 1
fi
if ! targets | grep -q files_tests; then
    echo "the tests are not there after GoogleTest was installed" >&2
    exit 1
fi
echo "the build after the install configured again and has the tests"
