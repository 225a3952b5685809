#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# The batch's cost per run against the length of its list: lists of 10^4, 10^5 and 10^6
# directories (LENGTHS to change them), each a copy of a small example on tmpfs, run with JOBS
# runs at once (default: the processors). The list cycles over DISTINCT directories (default
# 10000; at most the length), so that 10^6 runs need not hold 10^6 directories' outputs in
# memory: a batch's cost per run does not depend on whether a name comes again.
#   batch_list_bench.sh FLUXCAL
# Each length is measured ROUNDS times (default 3), the lengths interleaved in each round; the
# medians of the milliseconds per run are shown, with their ratio to the shortest list's.
set -eu
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
distinct=${DISTINCT:-10000}
lengths=${LENGTHS:-"10000 100000 1000000"}
rounds=${ROUNDS:-3}
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$base/fluxcal-list-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# The small example: the example's curve and control file, hard-linked into every directory, and
# a spectrum of 20 points, copied into each.
mkdir inputs
cp "$here/examples/response.dat" "$here/examples/fluxcal.in" inputs/
awk 'BEGIN {
    print "20 HD_10700 NIGHT_042 EXP 1200.0 AIR 1.15 JDN 2453748.5 '"'"'list bench'"'"'"
    for (i = 0; i < 20; i++) printf "%9.3f %10.2f\n", 385 + i * 17.0, 14000 + 97 * i
}' > inputs/star.dat
seq -f "d%06g" 1 "$distinct" > names.txt
while read -r dir; do
    mkdir "$dir"
    ln inputs/fluxcal.in inputs/response.dat "$dir"/
    cp inputs/star.dat "$dir"/
done < names.txt
for length in $lengths; do
    awk -v n="$length" '{ name[NR] = $0 } END { for (i = 0; i < n; i++) print name[i % NR + 1] }' \
        names.txt > "list-$length.txt"
done

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
round=0
while [ $round -lt "$rounds" ]; do
    for length in $(printf '%s\n' $lengths | shuf); do
        start=$(now)
        "$tool" -j "$jobs" --dirs-from "list-$length.txt" > "out-$length.txt" || true
        end=$(now)
        tail -n 1 "out-$length.txt" | grep -q "succeeded $length," ||
            { echo "the batch of $length did not succeed: $(tail -n 1 "out-$length.txt")" >&2; exit 1; }
        echo "($end - $start) * 1000 / $length" | bc -l >> "ms-$length.txt"
    done
    round=$((round + 1))
done
first=
printf 'jobs %s, distinct directories %s, rounds %s, load average %s\n' "$jobs" "$distinct" "$rounds" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
for length in $lengths; do
    ms=$(median < "ms-$length.txt")
    [ -n "$first" ] || first=$ms
    printf 'list of %8s: %.4f ms per run, %.3f x the list of %s\n' "$length" "$ms" \
        "$(echo "$ms / $first" | bc -l)" "$(printf '%s\n' $lengths | head -n 1)"
done
