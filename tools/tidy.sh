#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy (.clang-tidy, tests/.clang-tidy) on every C++ file a build compiles, from the
# build's compile_commands.json, side by side. Fails on the first diagnostic.
#   tools/tidy.sh BUILD_DIR   (configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
# Environment: JOBS (default: the processors) files at once.
set -euo pipefail
src=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:?usage: tools/tidy.sh BUILD_DIR}")
jobs=${JOBS:-$(nproc)}
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json" >&2; exit 1; }
command -v clang-tidy >/dev/null || "$src/tools/apt_install.sh" clang-tidy
files=$(grep -o '"file": "[^"]*"' "$build/compile_commands.json" | sed 's/^"file": "//; s/"$//' |
  grep "^$src/" | grep -v "^$src/build" | sort -u)
count=$(wc -l <<<"$files")
echo "tidy: $count files, $jobs at a time"
# --quiet leaves out the counts of suppressed warnings; a diagnostic is an error (.clang-tidy).
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
xargs -P "$jobs" -n 2 clang-tidy -p "$build" --quiet <<<"$files" >"$log" 2>&1 || status=$?
grep -v '^[0-9]* warnings\? generated\.$' "$log" || true
[ "$status" = 0 ] || { echo "tidy: clang-tidy found something (above)" >&2; exit 1; }
echo "tidy: clean"
