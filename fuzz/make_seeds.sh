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
mkdir -p "$out/reader" "$out/decimal" "$out/layout" "$out/shortest" "$out/run" \
    "$out/command_line" "$out/dir_list" "$out/run_report" "$out/check" "$out/check_json" "$out/manifest" "$out/messages" \
    "$out/library"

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

# The check reads the same three files as the whole run.
cp "$out/run/example" "$out/check/example"
cp "$out/run/example" "$out/check_json/example"
# Names and texts that are not UTF-8, or only just: an overlong slash, a surrogate, a code point
# past the last, a byte 0xff, a cut sequence, and valid UTF-8 beside them.
printf "'cu\300\257rve' ! \355\240\200\n'sp\364\220\200\200ec'\n1,5\n'\303\277\377'\n1\n%s%s%s\342\202" \
    "$mark" "$(cat "$examples/response.dat")" "$mark" > "$out/check_json/bytes"

# The library's calls: a first byte that chooses the call (0: a read, its second byte the file's
# kind; 2: the writers, whose texts and values come from the header record's bytes).
{ printf '\000\000'; cat "$examples/fluxcal.in"; } > "$out/library/control"
{ printf '\000\001'; cat "$examples/response.dat"; } > "$out/library/curve"
{ printf '\000\002'; printf '%s\n' "$short_spectrum"; } > "$out/library/spectrum"
{ printf '\002'; head -n 1 "$examples/star.dat"; } > "$out/library/writers"

# Command lines: arguments joined by NUL bytes.
printf -- '-j\0003\000--shard\0001/2\000--rest\000left\000.' > "$out/command_line/batch"
printf -- '--dirs-from=-\000--\000-j' > "$out/command_line/dashes"
printf -- '--check\000.\000..' > "$out/command_line/check"

# A list: the shard count's byte, the checked shard's byte, then the lines.
printf '\003\001runs/r1\n\nruns/r2\nname with blank\nquote'"'"'d\n\033[1m\n' > "$out/dir_list/list"

# Logs of failed runs: a report after the run's own line, and a report naming its file.
printf 'At line 67 of file fluxcal (Unit 26 "star.dat                                     ")\nTraceback: not available, compile with -ftrace=frame or -ftrace=full\n 0.38031 2.5\nZelkor runtime error: End of file\n' \
    > "$out/run_report/point"
printf 'At line 56 of file fluxcal\nTraceback: not available, compile with -ftrace=frame or -ftrace=full\nZelkor runtime error: No such file or directory\n' \
    > "$out/run_report/open"

# Manifest lines: a run that succeeded, and one that failed in a directory not named in UTF-8.
sha=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855
printf '{"directory":"a","status":0,"version":"1.0.0","commit":"unknown","extended":"x87","architecture":"amd64","stdout_sha256":"%s","files":[{"name":"fluxcal.in","role":"input","size":0,"sha256":"%s"},{"name":"minimum.out","role":"output","size":null,"sha256":null}]}' \
    "$sha" "$sha" > "$out/manifest/succeeded"
printf '{"directory":"c\\udcff","status":2,"statement":61,"step":"reading the spectrum header","version":"1.0.0","commit":"unknown","extended":"software","architecture":"s390x","stdout_sha256":"%s","files":[]}' \
    "$sha" > "$out/manifest/failed"

# A worker's pipe (a list of three, pieces of 1 to 8 bytes): a ready, then the failure of the
# third directory with status 2 (the machine's order: little-endian on the fuzzing hosts).
printf '\003\001\002\003\004\005\006\007\010\001\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\002\000\000\000\000\000\000\000\002\000\000\000\000\005\000\000\000: x y' \
    > "$out/messages/ready_failure"

# Layouts: the header line's layout with eleven items of its kinds.
printf '\001(i3,1x,a9,1x,a9,1x,a3,1x,e12.4,1x,a3,1x,e12.4,1x,a3,        1x,e12.4,1x,a20,1x,%s,1x,f7.4)\n\013' \
    "'sigma(pixel)='" > "$out/layout/header"
printf '\000\077\200\000\000\000\000\000\014\000\000\000\004\011STAR_0001' > "$out/layout/fields"

for file in "$corpus"/*/*; do
    [ -f "$file" ] || continue
    target=$(basename "$(dirname "$file")")
    cp "$file" "$out/$target/$(basename "$file")"
done
