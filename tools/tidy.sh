#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy (.clang-tidy, tests/.clang-tidy) on every C++ file a build compiles, from the
# build's compile_commands.json, side by side; the files of CMakeLists.txt's temporary list
# ORZA_FILES_WITHOUT_STRICT_WARNINGS are left out as the warnings leave them out. Fails on the
# first diagnostic.
#   tools/tidy.sh BUILD_DIR   (configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
# Environment: JOBS (default: the processors) files at once.
set -euo pipefail
src=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:?usage: tools/tidy.sh BUILD_DIR}")
jobs=${JOBS:-$(nproc)}
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json" >&2; exit 1; }
command -v clang-tidy >/dev/null || "$src/tools/apt_install.sh" clang-tidy
# The temporary list: the words between its set( and the closing parenthesis.
skipped=$(sed -n '/^set(ORZA_FILES_WITHOUT_STRICT_WARNINGS/,/)/p' "$src/CMakeLists.txt" |
  sed 's/set(ORZA_FILES_WITHOUT_STRICT_WARNINGS//; s/)//' | tr -s ' \n' '\n' | sed '/^$/d')
files=$(grep -o '"file": "[^"]*"' "$build/compile_commands.json" | sed 's/^"file": "//; s/"$//' |
  grep "^$src/" | grep -v "^$src/build" | sort -u)
for f in $skipped; do files=$(grep -vxF "$src/$f" <<<"$files" || true); done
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
