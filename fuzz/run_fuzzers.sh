#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Runs every fuzz target of a fuzz build for the given number of seconds each, on its corpus in
# the build directory (kept from one call to the next unless FUZZ_CLEAN=1), seeded afresh from
# examples/ and fuzz/corpus/. Each target's log is <build>/fuzz-<target>.log. Fails at the first target that finds anything: a crash, a
# sanitizer report, a failed check, a timeout or a leak; the input is kept in
# <build>/artifacts/ and replays with <build>/fuzz/fuzz_<target> <file>.
set -eu
build=$(cd "$1" && pwd)
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)

rm -rf "$build/seeds" "$build/artifacts"
sh "$root/fuzz/make_seeds.sh" "$build/seeds"
mkdir -p "$build/artifacts"
for target in $(cat "$build/fuzz/targets.txt"); do
    corpus=$build/corpus/$target
    [ "${FUZZ_CLEAN:-0}" = 1 ] && rm -rf "$corpus"
    mkdir -p "$corpus"
    echo "== fuzz_$target for ${seconds}s"
    # A small quarantine keeps the memory of a long run flat; freed memory is still checked. The
    # memory limit is set per allocation instead of by the fuzzer's watching thread: the frame
    # sets the alarm signal to its default at every run start, and only the fuzzing thread holds
    # it back meanwhile, so a second thread could take the fuzzer's timer signal and die of it.
    if ! ASAN_OPTIONS=quarantine_size_mb=32 "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=0 -malloc_limit_mb=2048 \
        -max_len=4096 -print_final_stats=1 -dict="$root/fuzz/fluxcal.dict" \
        -artifact_prefix="$build/artifacts/$target-" "$corpus" "$build/seeds/$target" \
        > "$build/fuzz-$target.log" 2>&1; then
        tail -n 60 "$build/fuzz-$target.log"
        echo "fuzz_$target found a fault; the input is in $build/artifacts/" >&2
        exit 1
    fi
    grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE' "$build/fuzz-$target.log" || true
done
