#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Runs fluxcal on the bundled example in a scratch directory and shows what it wrote; with
# gnuplot installed, also draws the run into a PNG at the path given second.
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
plot_output=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here/fluxcal.in" "$here/response.dat" "$here/star.dat" "$scratch"/
cd "$scratch" || exit 1

echo "\$ fluxcal --check    (what a run would take from the inputs; nothing is written)"
"$tool" --check | sed 's/^/    /'
echo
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
echo
if [ -z "$plot_output" ]; then
    :
elif command -v gnuplot >/dev/null 2>&1; then
    sh "$here/../scripts/fluxcal-plot" --output "$plot_output" . >/dev/null &&
        echo "== the plot of the run: $plot_output"
else
    echo "== no plot: fluxcal-plot draws the run with gnuplot, which is not installed."
    echo "   To get it: apt-get update && apt-get install gnuplot-nox, then make demo again."
fi
exit "$status"
