#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every session NAME.in of a folder through the engine and reports which differ.
#   tests/scripts/run_reference.sh FOLDER [ENGINE]
set -u
dir=$(realpath "$1")
engine=${2:-build/orza}
here=$(realpath "$(dirname "$0")")
pass=0; fail=0
for in in "$dir"/*.in; do
  if "$here/run_session.sh" "${in%.in}" "$engine"; then pass=$((pass+1)); else fail=$((fail+1)); fi
done
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
