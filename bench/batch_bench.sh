#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Batch runs against the ideal and against GNU parallel and xargs -P: RUNS directories (default
# 10000), each with a 2068-point spectrum, run with as many at once as there are processors.
# Then the scaling on N = 2, 4 and all the processors, each batch held to N of them by taskset:
# in ROUNDS rounds (default 5) over the first SCALING_RUNS directories (default 2000), in an order
# drawn at random for each round, -j 1 on one processor, -j N on N, and N processes with
# --shard K/N -j 1 on the same N; the medians of the rounds' ratios are shown.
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

# The inputs: the example's curve and control file, hard-linked into every directory as a survey's
# runs may share them, and a spectrum of 2068 points, the most a run holds, copied into each, as
# every run of a survey has its own. (Runs that all read one spectrum file at once, through hard
# links, slow each other down in the kernel: 0.91 instead of 0.98 of ideal scaling at N = 2.)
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
    ln inputs/fluxcal.in inputs/response.dat "$dir"/
    cp inputs/star.dat "$dir"/
done < dirs.txt

now() { date +%s.%N; }
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
elapsed() { echo "$2 - $1" | bc -l; }
# The processor time of the finished children of this shell (and theirs), in seconds.
ticks=$(getconf CLK_TCK)
child_cpu() { sed 's/^.*) //' "/proc/$$/stat" | awk -v t="$ticks" '{ printf "%.3f", ($14 + $15) / t }'; }
clean() { while read -r dir; do rm -f "$dir/fluxcal.log" "$dir/star_cal.dat" "$dir/minimum.out"; done < dirs.txt; }

# One run's time: sequential runs in one directory, each a new process (hyperfine -N starts each
# without a shell; without hyperfine, a shell loop, whose own fork is then counted too).
single=500
cd run00001
if command -v hyperfine > /dev/null; then
    hyperfine -N --warmup 20 --runs "$single" --export-json ../single.json "$tool" > /dev/null 2>&1
    one_run=$(sed -n 's/^ *"mean": *\([0-9.e+-]*\),*$/\1/p' ../single.json | head -n 1 | sed 's/e/*10^/')
    one_run=$(echo "$one_run" | bc -l)
    cpu_single=$(sed -n 's/^ *"\(user\|system\)": *\([0-9.e+-]*\),*$/\2/p' ../single.json |
        head -n 2 | sed 's/e/*10^/' | paste -sd+ | sed 's/^/1000 * (/; s/$/)/' | bc -l)
    how="hyperfine -N, mean of $single"
else
    cpu_start=$(child_cpu)
    start=$(now)
    i=0
    while [ $i -lt $single ]; do "$tool" > fluxcal.log 2>&1; i=$((i + 1)); done
    one_run=$(echo "($(now) - $start) / $single" | bc -l)
    cpu_single=$(echo "($(child_cpu) - $cpu_start) * 1000 / $single" | bc -l)
    how="shell loop, mean of $single"
fi
cd ..
ideal=$(echo "$runs * $one_run / $cores" | bc -l)


# Runs the command on clean directories; sets wall_<name> (seconds) and cpu_<name> (processor
# milliseconds per run, the batch's own and its runs' together).
measure() {
    name=$1
    shift
    clean
    cpu_start=$(child_cpu)
    start=$(now)
    "$@"
    end=$(now)
    eval "wall_$name=$(elapsed "$start" "$end")"
    eval "cpu_$name=$(echo "($(child_cpu) - $cpu_start) * 1000 / $runs" | bc -l)"
}
measure batch sh -c '"$1" -j "$2" --dirs-from dirs.txt > batch.out' sh "$tool" "$cores"
tail -n 1 batch.out
measure xargs sh -c 'xargs -P "$2" -I{} sh -c '"'"'cd "$1" && exec "$2" > fluxcal.log 2>&1'"'"' sh {} "$1" < dirs.txt' sh "$tool" "$cores"
has_parallel=
if command -v parallel > /dev/null; then
    has_parallel=yes
    measure parallel sh -c 'parallel -j "$2" '"'"'cd {} && exec '"'"'"$1"'"'"' > fluxcal.log 2>&1'"'"' < dirs.txt' sh "$tool" "$cores"
fi

printf 'runs %s, processors %s, load average before: %s, after: %s\n' "$runs" "$cores" "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'one run (%s sequential runs): %.3f ms, processor time %.3f ms\n' "$how" \
    "$(echo "$one_run * 1000" | bc -l)" "$cpu_single"
printf 'ideal (runs x one run / processors):  %8.3f s\n' "$ideal"
report() {
    eval "wall=\$wall_$2 cpu=\$cpu_$2"
    printf '%-36s %8.3f s  (%.3f x ideal), processor time %.3f ms per run\n' "$1:" "$wall" \
        "$(echo "$wall / $ideal" | bc -l)" "$cpu"
}
report "fluxcal -j $cores" batch
report "xargs -P $cores" xargs
[ -z "$has_parallel" ] || report "parallel -j $cores" parallel

# Scaling: the rounds' ratios -j 1 time / (N x -j N time), the ideal being 1, and -j N time over
# the time of N shard processes, with their medians.
rounds=${ROUNDS:-5}
scaling_runs=${SCALING_RUNS:-2000}
[ "$scaling_runs" -le "$runs" ] || scaling_runs=$runs
head -n "$scaling_runs" dirs.txt > scaling.txt
first_cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
cpus_of() { seq "$first_cpu" $((first_cpu + $1 - 1)) | paste -sd, -; }
timed() { start=$(now); "$@" > /dev/null; elapsed "$start" "$(now)"; }
shards() {
    k=0
    while [ $k -lt "$1" ]; do
        taskset -c "$2" "$tool" -j 1 --shard "$k/$1" --dirs-from scaling.txt > /dev/null &
        k=$((k + 1))
    done
    wait
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The machine's own scaling, for comparison: N runs of 200,000 points at once, each in a directory
# of its own, against one alone. What they lose is what independent processes lose to each other
# here (shared caches, memory, the host's scheduling of the processors), which no batch can win
# back.
awk 'BEGIN {
    print "200000 HD_10700 NIGHT_042 EXP 1200.0 AIR 1.15 JDN 2453748.5 '"'"'bench spectrum'"'"'"
    for (i = 0; i < 200000; i++)
        printf "%9.3f %10.2f\n", 385 + i * 0.00175, 14000 + 3000 * sin(i / 37.0) + (i * 7919) % 101
}' > inputs/big.dat
k=0
while [ $k -lt "$cores" ]; do
    mkdir "big$k"
    ln inputs/fluxcal.in inputs/response.dat "big$k"/
    cp inputs/big.dat "big$k/star.dat"
    k=$((k + 1))
done
together() {
    k=0
    for cpu in $(echo "$2" | tr , ' '); do
        (cd "big$k" && exec taskset -c "$cpu" "$tool" > fluxcal.log 2>&1) &
        k=$((k + 1))
    done
    wait
}
# Every run writes over the outputs of the directory's earlier runs, whichever method made them.
for n in $(printf '%s\n' 2 4 "$cores" | awk -v c="$cores" '$1 <= c && !seen[$1]++'); do
    cpus=$(cpus_of "$n")
    : > "scaling-$n.txt"
    round=0
    while [ $round -lt "$rounds" ]; do
        for method in $(printf 'single\nbatch\nshards\nalone\ntogether\n' | shuf); do
            case $method in
                alone) t_alone=$(timed together 1 "$first_cpu") ;;
                together) t_together=$(timed together "$n" "$cpus") ;;
                single) t_single=$(timed taskset -c "$first_cpu" "$tool" -j 1 --dirs-from scaling.txt) ;;
                batch) t_batch=$(timed taskset -c "$cpus" "$tool" -j "$n" --dirs-from scaling.txt) ;;
                shards) t_shards=$(timed shards "$n" "$cpus") ;;
            esac
        done
        echo "$(echo "$t_single / ($n * $t_batch)" | bc -l) $(echo "$t_batch / $t_shards" | bc -l) $(echo "$t_alone / $t_together" | bc -l)" >> "scaling-$n.txt"
        round=$((round + 1))
    done
    printf 'fluxcal -j %-3s on %-3s processors: %.3f of ideal scaling, %.3f x the time of %s shard processes; the machine: %.3f (medians of %s rounds of %s runs)\n' \
        "$n" "$n" "$(cut -d' ' -f1 "scaling-$n.txt" | median)" "$(cut -d' ' -f2 "scaling-$n.txt" | median)" "$n" \
        "$(cut -d' ' -f3 "scaling-$n.txt" | median)" "$rounds" "$scaling_runs"
done
