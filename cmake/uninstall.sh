#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Removes every file of an install manifest (one absolute path per line, as cmake --install
# writes it), then the manifest itself; a file already gone is said, not an error. Directories
# are left alone: others may have put files in them.
set -u
manifest=$1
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
exit "$status"
