#!/usr/bin/env bash
# Runs every session NAME.in of a folder through build/orza in an empty working directory
# (NAME.book copied there as book.txt) and compares the masked output with NAME.out.
# usage: tools/run_reference.sh FOLDER [ENGINE]
set -u
dir=$(realpath "$1")
engine=$(realpath "${2:-build/orza}")
here=$(realpath "$(dirname "$0")")
pass=0; fail=0
for in in "$dir"/*.in; do
  name=$(basename "$in" .in)
  work=$(mktemp -d)
  [ -f "$dir/$name.book" ] && cp "$dir/$name.book" "$work/book.txt"
  (cd "$work" && timeout 60 "$engine" < "$in" > raw 2>/dev/null; echo "<exit status $?>" > rc)
  { "$here/mask_output.sh" "$work/raw"; cat "$work/rc"; } > "$work/out"
  if cmp -s "$work/out" "$dir/$name.out"; then pass=$((pass+1)); else fail=$((fail+1)); echo "DIFFERS: $name"; diff "$work/out" "$dir/$name.out" | head -${DIFFLINES:-10}; fi
  rm -rf "$work"
done
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
