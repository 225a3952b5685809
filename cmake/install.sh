#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# make install: installs the build tree BUILD under PREFIX, and adds to BUILD/install_directories.txt
# the directories that the install makes, so that make uninstall can take them away again once
# they are empty. Which ones those are is learnt from an install into a scratch directory first;
# a directory that already existed is never listed. The list of an earlier install is kept.
set -eu
build=$1
prefix=$2
case "$prefix" in /*) ;; *) prefix=$PWD/$prefix ;; esac
list=$build/install_directories.txt
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" > /dev/null
(cd "$stage" && find . -mindepth 1 -type d) | sed 's|^\.||' | while IFS= read -r directory; do
    [ -d "$directory" ] || printf '%s\n' "$directory"
done > "$stage.new"
cmake --install "$build" --prefix "$prefix"
touch "$list"
sort -u "$list" "$stage.new" > "$stage.all"
mv "$stage.all" "$list"
rm -f "$stage.new"
