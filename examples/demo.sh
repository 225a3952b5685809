#!/bin/sh
# Runs fluxcal on the bundled example in a scratch directory and shows what it wrote.
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$here/fluxcal.in" ]; then
    echo "The correction run is not built yet: fluxcal starts and stops its run frame only,"
    echo "and there is no example to calibrate. This demo will run it once the run exists."
    exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here"/* "$scratch"/
cd "$scratch" || exit 1
"$tool"
status=$?
echo "exit status: $status"
for f in *; do
    [ -f "$f" ] || continue
    echo "== $f"
    cat "$f"
done
