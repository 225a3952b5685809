#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Fails when a test was skipped in the last ctest run of a build directory for a reason that
# tests/allowed_skips.txt does not give: a test that CI provides for must run there.
#   sh tests/check_skips.sh BUILD...
# It reads each build's Testing/Temporary/LastTest.log, where ctest marks a skipped test with
# "Skip regular expression found in output" (GoogleTest's "[  SKIPPED ]", pytest's "N skipped").
set -eu
allowed=$(dirname "$0")/allowed_skips.txt
status=0
for build in "$@"; do
    log=$build/Testing/Temporary/LastTest.log
    if [ ! -f "$log" ]; then
        echo "check_skips: no test log in $build" >&2
        status=1
        continue
    fi
    # One line per skipped test that the list does not allow: its name and its output's skip
    # lines.
    if ! awk -v allowed="$allowed" -v build="$build" '
        BEGIN {
            while ((getline line < allowed) > 0) {
                if (line ~ /^#/ || line !~ / \| /) continue
                split_at = index(line, " | ")
                name = substr(line, 1, split_at - 1)
                gsub(/[][.+?(){}^$\\|]/, "\\\\&", name)
                gsub(/\*/, ".*", name)
                names[++count] = "^" name "$"
                reasons[count] = substr(line, split_at + 3)
            }
            bad = 0
        }
        /^[0-9]+\/[0-9]+ Test: / { test = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", test); output = "" }
        /^<end of output>$/ { in_output = 0 }
        in_output { output = output "\n" $0 }
        /^Output:$/ { in_output = 1; output = "" }
        /^Skip regular expression found in output/ {
            ok = 0
            for (k = 1; k <= count; ++k)
                if (test ~ names[k] && index(output, reasons[k]) > 0) ok = 1
            if (!ok) {
                printf "check_skips: %s: %s was skipped, and no allowed skip says why:%s\n",
                    build, test, output > "/dev/stderr"
                bad = 1
            }
        }
        END { exit bad }
    ' "$log"; then
        status=1
    fi
done
exit $status
