#!/bin/sh
# Batch runs against the ideal and against GNU parallel and xargs -P: RUNS directories (default
# 10000), each with a 2068-point spectrum, run with as many at once as there are processors.
#   batch_bench.sh FLUXCAL [RUNS]
# The ideal is RUNS times one run's time (the mean of sequential runs, each a new process)
# divided by the processors. Every method writes each run's output to fluxcal.log in its
# directory. Figures are wall-clock seconds; the load average shows what else the machine ran.
set -eu
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
runs=${2:-10000}
here=$(cd "$(dirname "$0")/.." && pwd)
cores=$(nproc)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fluxcal-batch-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# The inputs once, hard-linked into every directory: the example's curve and control file, and
# a spectrum of 2068 points, the most a run holds.
mkdir inputs
cp "$here/examples/response.dat" "$here/examples/fluxcal.in" inputs/
awk 'BEGIN {
    print "2068 HD_10700 NIGHT_042 EXP 1200.0 AIR 1.15 JDN 2453748.5 '"'"'bench spectrum'"'"'"
    for (i = 0; i < 2068; i++)
        printf "%9.3f %10.2f\n", 385 + i * 0.17, 14000 + 3000 * sin(i / 37.0) + (i * 7919) % 101
}' > inputs/star.dat
seq -f "run%05g" 1 "$runs" > dirs.txt
while read -r dir; do
    mkdir "$dir"
    ln inputs/fluxcal.in inputs/response.dat inputs/star.dat "$dir"/
done < dirs.txt

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
clean() { while read -r dir; do rm -f "$dir/fluxcal.log" "$dir/star_cal.dat" "$dir/minimum.out"; done < dirs.txt; }

# One run's time: sequential runs in one directory, each a new process.
single=500
cd run00001
start=$(now)
i=0
while [ $i -lt $single ]; do "$tool" > fluxcal.log 2>&1; i=$((i + 1)); done
one_run=$(echo "($(now) - $start) / $single" | bc -l)
cd ..
ideal=$(echo "$runs * $one_run / $cores" | bc -l)

measure() {
    clean
    start=$(now)
    "$@"
    elapsed "$start" "$(now)"
}
batch=$(measure sh -c '"$1" -j "$2" --dirs-from dirs.txt > batch.out' sh "$tool" "$cores")
tail -n 1 batch.out
xargs_time=$(measure sh -c 'xargs -P "$2" -I{} sh -c '"'"'cd "$1" && exec "$2" > fluxcal.log 2>&1'"'"' sh {} "$1" < dirs.txt' sh "$tool" "$cores")
if command -v parallel > /dev/null; then
    parallel_time=$(measure sh -c 'parallel -j "$2" '"'"'cd {} && exec '"'"'"$1"'"'"' > fluxcal.log 2>&1'"'"' < dirs.txt' sh "$tool" "$cores")
else
    parallel_time=
fi

printf 'runs %s, processors %s, load average before: %s\n' "$runs" "$cores" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'one run (mean of %s sequential runs): %.3f ms\n' "$single" "$(echo "$one_run * 1000" | bc -l)"
printf 'ideal (runs x one run / processors):  %8.3f s\n' "$ideal"
printf 'fluxcal -j %s:                        %8.3f s  (%.3f x ideal)\n' "$cores" "$batch" "$(echo "$batch / $ideal" | bc -l)"
printf 'xargs -P %s:                          %8.3f s  (%.3f x ideal)\n' "$cores" "$xargs_time" "$(echo "$xargs_time / $ideal" | bc -l)"
if [ -n "$parallel_time" ]; then
    printf 'parallel -j %s:                       %8.3f s  (%.3f x ideal)\n' "$cores" "$parallel_time" "$(echo "$parallel_time / $ideal" | bc -l)"
fi
