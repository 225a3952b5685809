#!/bin/sh
# Runs fluxcal on the bundled example in a scratch directory and shows what it wrote.
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$here/fluxcal.in" ]; then
    echo "The correction run is not built yet: fluxcal sets up its run frame and then ends"
    echo "with an internal error saying so. This demo runs the example once the run exists."
    exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for f in "$here"/*; do
    case "$f" in *.sh | *.md) ;; *) cp "$f" "$scratch"/ ;; esac
done
cd "$scratch" || exit 1
"$tool"
status=$?
echo "exit status: $status"
for f in *; do
    [ -f "$f" ] || continue
    echo "== $f"
    cat "$f"
done
