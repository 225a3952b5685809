#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Removes every file of an install manifest (one absolute path per line, as cmake --install
# writes it), then the manifest itself; a file already gone is said, not an error. Then each
# directory of the list that make install made (cmake/install.sh), deepest first, where it is
# empty: one that holds files of others stays.
set -u
manifest=$1
directories=${2:-}
if [ ! -f "$manifest" ]; then
    echo "uninstall: no $manifest: nothing was installed from this build tree" >&2
    exit 1
fi
status=0
while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    if [ -e "$file" ] || [ -L "$file" ]; then
        echo "-- Removing: $file"
        rm -f -- "$file" || status=1
    else
        echo "-- Already gone: $file"
    fi
done < "$manifest"
[ "$status" -ne 0 ] || rm -f -- "$manifest"
if [ -n "$directories" ] && [ -f "$directories" ]; then
    # Deepest first: a longer path never lies above a shorter one.
    awk '{ print length($0) "\t" $0 }' "$directories" | sort -rn | cut -f 2- |
        while IFS= read -r directory; do
            [ -d "$directory" ] || continue
            if rmdir -- "$directory" 2> /dev/null; then
                echo "-- Removing directory: $directory"
            else
                echo "-- Keeping directory, not empty: $directory"
            fi
        done
    [ "$status" -ne 0 ] || rm -f -- "$directories"
fi
exit "$status"
