#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# A manifest made by this machine's tool verified by another architecture's under its emulator,
# and one made there verified here: both builds make the same bytes from the same inputs.
#
# Usage: cross_verify.sh HOST_TOOL HOST_ARCHITECTURE CROSS_TOOL CROSS_ARCHITECTURE LAUNCHER...
set -eu
source_dir=$(realpath "$(dirname "$0")/../..")
examples="$source_dir/examples"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Copies of both tools where no blank is in their paths, as the commands below split words.
cp "$1" "$work/host-fluxcal"
cp "$3" "$work/cross-fluxcal"
host="$work/host-fluxcal"
host_architecture=$2
cross="$work/cross-fluxcal"
cross_architecture=$4
shift 4
launcher="$*"

fail() {
    echo "cross_verify: $*" >&2
    exit 1
}

# a and b succeed; c fails at the spectrum's header (its spectrum is missing).
make_directories() {
    for run in a b c; do
        mkdir -p "$1/$run"
        cp "$examples/fluxcal.in" "$examples/response.dat" "$examples/star.dat" "$1/$run/"
    done
    rm "$1/c/star.dat"
    printf 'a\nb\nc\n' >"$1/list"
}

# The verification's lines and status in the directory, by the tool (with its launcher).
verify_in() {
    status=0
    (cd "$1" && $2 --verify m.jsonl -j 2) >"$1/verified" 2>&1 || status=$?
    echo "$status"
}

check_manifest() {
    [ "$(wc -l <"$1/m.jsonl")" -eq 3 ] || fail "$1/m.jsonl has not three lines"
    count=$(grep -c "\"architecture\":\"$2\"" "$1/m.jsonl") || true
    [ "$count" -eq 3 ] || fail "$1/m.jsonl was not made on $2"
}

all_verified="'a': verified
'b': verified
'c': verified"

# round NAME MADE_ON MAKER VERIFIED_ON VERIFIER: the maker's batch, then the verifier's checks.
round() {
    dir="$work/$1"
    make_directories "$dir"
    status=0
    (cd "$dir" && $3 -j 2 --manifest m.jsonl --dirs-from list) >/dev/null 2>&1 || status=$?
    [ "$status" -eq 2 ] || fail "the batch making $1's manifest ended with $status, not 2"
    check_manifest "$dir" "$2"
    # Every line follows the schema, each digest that of its file (by hashlib).
    if /usr/bin/python3 -c "import jsonschema" 2>/dev/null; then
        (cd "$dir" && /usr/bin/python3 "$source_dir/tests/cli/validate_manifest.py" \
            "$source_dir/doc/run-manifest.schema.json" <m.jsonl >/dev/null) ||
            fail "$1's manifest made on $2 does not follow the schema"
    fi
    status=$(verify_in "$dir" "$5")
    [ "$status" -eq 0 ] && [ "$(sort "$dir/verified")" = "$all_verified" ] ||
        fail "$1 on $4 (status $status): $(cat "$dir/verified")"
    # One byte of an input changed is named.
    printf 'x' | dd of="$dir/b/star.dat" bs=1 seek=20000 conv=notrunc 2>/dev/null
    status=$(verify_in "$dir" "$5")
    [ "$status" -eq 1 ] && grep -qx "'b': input changed: 'star.dat'" "$dir/verified" ||
        fail "$1 on $4 did not name the changed input (status $status): $(cat "$dir/verified")"
    echo "cross_verify: a manifest made on $2 verified on $4"
}

round host "$host_architecture" "$host" "$cross_architecture" "$launcher $cross"
round cross "$cross_architecture" "$launcher $cross" "$host_architecture" "$host"
