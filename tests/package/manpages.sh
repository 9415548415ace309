#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages render without a warning (groff -ww, and man -l where man is installed),
# their NAME line parses (lexgrog, where installed), and their header names the project's
# version. Exit status 77 (skipped) when groff is missing.
#   tests/package/manpages.sh VERSION PAGE...
set -u
version=$1
shift
command -v groff >/dev/null || { echo "groff is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for page in "$@"; do
  name=$(basename "$page")
  groff -ww -man -Tutf8 -z "$page" 2>"$work/groff"
  [ -s "$work/groff" ] && { echo "$name: groff warns:"; cat "$work/groff"; status=1; }
  if command -v man >/dev/null; then
    MANWIDTH=80 man --warnings -l "$page" >"$work/text" 2>"$work/man"
    [ -s "$work/man" ] && { echo "$name: man -l warns:"; cat "$work/man"; status=1; }
    grep -q '^NAME' "$work/text" || { echo "$name: man -l shows no NAME section"; status=1; }
  fi
  if command -v lexgrog >/dev/null; then
    lexgrog "$page" >/dev/null 2>&1 || { echo "$name: lexgrog finds no NAME line"; status=1; }
  fi
  head -n 1 "$page" | grep -q "\"ORZA $version\"" ||
    { echo "$name: the .TH line does not name ORZA $version: $(head -n 1 "$page")"; status=1; }
done
[ $status = 0 ] && echo "manual pages: PASS ($*)"
exit $status
