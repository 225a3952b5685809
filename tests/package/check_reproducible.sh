#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Two builds of the checkout's last commit, from two clones at two paths of different depths made
# at two times, give the same bytes: the Debian package, the Python wheel and the tool (the
# default build's, whose debug information would hold the checkout's path).
#   check_reproducible.sh [JOBS]
set -eu
jobs=${1:-2}
repo=$(cd "$(dirname "$0")/../.." && pwd)
python=/usr/bin/python3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fluxcal-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-reproducible: $*" >&2; exit 1; }

build() {
    clone=$1
    git -c safe.directory='*' clone --quiet "$repo" "$clone"
    # The first clone's files are years older: a time stamp taken from them would show.
    [ "$clone" != "$scratch/one/fluxcal" ] || find "$clone" -exec touch -h -d 2001-01-01 {} +
    (cd "$clone" && unset SOURCE_DATE_EPOCH &&
        make package JOBS="$jobs" >build.log 2>&1 &&
        cmake --build build-package --target fluxcal >>build.log 2>&1 &&
        cmake -S . -B build -DFLUXCAL_TESTS=OFF -DFLUXCAL_PYTHON=OFF >>build.log 2>&1 &&
        cmake --build build -j "$jobs" --target fluxcal >>build.log 2>&1 &&
        FLUXCAL_BUILD_JOBS=$jobs $python -m pip wheel --no-build-isolation --no-deps \
            --no-cache-dir -w dist . >>build.log 2>&1) ||
        { tail -n 40 "$clone/build.log"; fail "the build in $clone failed"; }
}

build "$scratch/one/fluxcal"
build "$scratch/second/clone/fluxcal"
one=$scratch/one/fluxcal
two=$scratch/second/clone/fluxcal

debs_one=$(cd "$one/build-package/package" && ls ./*.deb)
wheels_one=$(cd "$one/dist" && ls ./*.whl)
[ -n "$debs_one" ] && [ -n "$wheels_one" ] || fail "no package or no wheel was built"
for deb in $debs_one; do
    cmp "$one/build-package/package/$deb" "$two/build-package/package/$deb" ||
        fail "the packages $deb differ"
done
for wheel in $wheels_one; do
    cmp "$one/dist/$wheel" "$two/dist/$wheel" || fail "the wheels $wheel differ"
done
cmp "$one/build/fluxcal" "$two/build/fluxcal" || fail "the tools differ"
cmp "$one/build-package/fluxcal" "$two/build-package/fluxcal" || fail "the packaged tools differ"
echo "check-reproducible: the package, the wheel and the tool of both builds are the same bytes"
