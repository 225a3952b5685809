#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Writes the seed corpus of every fuzz target into the directory given, from examples/ and from
# the small hand-written inputs in fuzz/corpus/.
set -eu
out=$1
root=$(cd "$(dirname "$0")/.." && pwd)
examples=$root/examples
corpus=$root/fuzz/corpus
mark=$(printf '\377\377')
mkdir -p "$out/reader" "$out/decimal" "$out/layout" "$out/shortest" "$out/run"

# A spectrum of every 20th example point keeps the whole-run inputs small.
points=$(awk 'NR > 1 && NR % 20 == 2' "$examples/star.dat")
count=$(printf '%s\n' "$points" | wc -l)
short_spectrum=$(printf '%s %s\n%s\n' "$count" \
    "$(head -n 1 "$examples/star.dat" | cut -d' ' -f2-)" "$points")
control=$(sed -e 's/^response.dat /curve        /' -e 's/^star.dat     /spectrum     /' \
    -e 's/^star_cal.dat /out          /' "$examples/fluxcal.in")

# The reader: a first byte that chooses the steps of one input file, then the file.
{ printf '\000'; cat "$examples/fluxcal.in"; } > "$out/reader/control"
{ printf '\001'; cat "$examples/response.dat"; } > "$out/reader/curve"
{ printf '\002'; printf '%s\n' "$short_spectrum"; } > "$out/reader/spectrum"

# The whole run: control file, curve and spectrum, joined by the marks.
printf '%s\n%s%s%s%s\n' "$control" "$mark" "$(cat "$examples/response.dat")" "$mark" \
    "$short_spectrum" > "$out/run/example"

# Layouts: the header line's layout with eleven items of its kinds.
printf '\001(i3,1x,a9,1x,a9,1x,a3,1x,e12.4,1x,a3,1x,e12.4,1x,a3,        1x,e12.4,1x,a20,1x,%s,1x,f7.4)\n\013' \
    "'sigma(pixel)='" > "$out/layout/header"
printf '\000\077\200\000\000\000\000\000\014\000\000\000\004\011STAR_0001' > "$out/layout/fields"

for file in "$corpus"/*/*; do
    [ -f "$file" ] || continue
    target=$(basename "$(dirname "$file")")
    cp "$file" "$out/$target/$(basename "$file")"
done
