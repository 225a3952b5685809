#!/bin/sh
# Runs fluxcal on the bundled example in a scratch directory and shows what it wrote.
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here/fluxcal.in" "$here/response.dat" "$here/star.dat" "$scratch"/
cd "$scratch" || exit 1

echo "\$ fluxcal          (in a scratch copy of examples/)"
"$tool"
status=$?
echo "exit status: $status"
echo
echo "== star_cal.dat: the header line and the first data lines ($(wc -l < star_cal.dat) lines in all)"
head -n 8 star_cal.dat
echo "..."
echo
echo "== minimum.out"
cat minimum.out
exit "$status"
