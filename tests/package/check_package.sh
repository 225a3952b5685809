#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# The Debian package, unpacked into a scratch root: its files are where Debian puts them, the
# installed tool gives the example the same bytes, report and status as the build's tool (and as
# the example's independently computed outputs), and lintian reports no error.
#   check_package.sh PACKAGE.deb FLUXCAL
set -eu
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fluxcal-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

dpkg -x "$deb" "$scratch/root"
docs=$scratch/root/usr/share/doc/fluxcal
for file in usr/bin/fluxcal usr/share/man/man1/fluxcal.1.gz usr/share/doc/fluxcal/README.md \
    usr/share/doc/fluxcal/copyright usr/share/doc/fluxcal/changelog.gz \
    usr/share/doc/fluxcal/examples/fluxcal.in usr/share/doc/fluxcal/examples/response.dat \
    usr/share/doc/fluxcal/examples/star.dat usr/share/doc/fluxcal/examples/slurm/README.md \
    usr/share/doc/fluxcal/examples/slurm/fluxcal-array.sbatch; do
    [ -f "$scratch/root/$file" ] || fail "$file is missing"
done
[ -x "$scratch/root/usr/bin/fluxcal" ] || fail "the tool is not executable"
gzip -t "$scratch/root/usr/share/man/man1/fluxcal.1.gz" || fail "the manual page is no gzip file"
# A dynamically linked tool depends on the C library's package; a static one on nothing.
depends=$(dpkg-deb -f "$deb" Depends)
if readelf -d "$scratch/root/usr/bin/fluxcal" | grep -q NEEDED; then
    case $depends in *libc6*) ;; *) fail "no dependency on the C library: '$depends'" ;; esac
else
    [ -z "$depends" ] || fail "a static tool with dependencies: '$depends'"
fi

# The installed tool on the installed example, the build's tool on the repository's.
run() {
    mkdir "$scratch/$1"
    cp "$2/fluxcal.in" "$2/response.dat" "$2/star.dat" "$scratch/$1/"
    (cd "$scratch/$1" && { "$3" > terminal.out 2> error.out; echo $? > status; })
}
run installed "$docs/examples" "$scratch/root/usr/bin/fluxcal"
run built "$repo/examples" "$tool"
diff -r "$scratch/installed" "$scratch/built" || fail "the installed tool's run differs"
for file in star_cal.dat minimum.out terminal.out; do
    cmp "$scratch/installed/$file" "$repo/tests/data/example-run/$file" || fail "$file differs"
done
[ "$(cat "$scratch/installed/status")" = 0 ] && [ ! -s "$scratch/installed/error.out" ] ||
    fail "the example run failed"
# The version line names the package's version and the commit it was built from.
version=$("$scratch/root/usr/bin/fluxcal" --version | head -n 1)
case $version in
    "fluxcal $(dpkg-deb -f "$deb" Version) (commit "*")") ;;
    *) fail "version $version" ;;
esac

if command -v lintian > /dev/null; then
    lintian --no-tag-display-limit "$deb" > "$scratch/lintian.out" 2>&1 || true
    if grep '^E:' "$scratch/lintian.out"; then fail "lintian reports errors"; fi
    # The copyright file states the licence in Debian's machine-readable format.
    if grep 'copyright-without-copyright-notice\|copyright-format\|dep5' "$scratch/lintian.out"; then
        fail "lintian finds fault with the copyright file"
    fi
    grep '^[WE]:' "$scratch/lintian.out" || true
else
    fail "lintian is missing (apt-get install lintian)"
fi
echo "check-package: $(basename "$deb") installs, runs the example like the build and passes lintian"
