#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one session through the engine and compares its masked output with the expected text.
#   tests/scripts/run_session.sh PATH/NAME ENGINE
# PATH/NAME.in is standard input, PATH/NAME.out the expected output followed by the line
# "<exit status N>"; PATH/NAME.book, where present, is the working directory's book.txt.
# ORZA_RUNNER, when set, is the command that runs ENGINE (tests/windows/wine.sh for orza.exe).
set -u
base=$1
engine=$(realpath "$2")
read -ra runner <<< "${ORZA_RUNNER:-}"
here=$(realpath "$(dirname "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -f "$base.book" ] && cp "$base.book" "$work/book.txt"
(cd "$work" && timeout "${SESSION_TIMEOUT:-120}" "${runner[@]}" "$engine" < "$(realpath "$base.in")" > raw 2>/dev/null; echo "<exit status $?>" > rc)
{ "$here/mask_output.sh" "$work/raw"; cat "$work/rc"; } > "$work/out"
if ! diff -u "$base.out" "$work/out" > "$work/diff"; then
  echo "session $(basename "$base") differs (- expected, + actual):"
  head -n "${DIFFLINES:-60}" "$work/diff"
  exit 1
fi
