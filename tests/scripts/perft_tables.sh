#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The published perft tables (tests/perft_tables.txt) through the orza-perft program alone, to
# every depth: for a build without the unit tests, such as the Windows one under Wine. Each
# count on one thread; each table's deepest count also on four threads and with "divide", whose
# lines must add up to it.
#   tests/scripts/perft_tables.sh PERFT
# ORZA_RUNNER, when set, is the command that runs PERFT (tests/windows/wine.sh for the .exe).
set -u
perft=$(realpath "$1")
read -ra runner <<< "${ORZA_RUNNER:-}"
tables="$(dirname "$0")/../perft_tables.txt"
status=0
counted=0
fail() { echo "FAIL: $*"; status=1; }

while IFS=';' read -r fen counts; do
  [[ -z $fen || $fen == \#* ]] && continue
  read -ra expected <<< "$counts"
  for depth in $(seq 1 ${#expected[@]}); do
    want="Nodes: ${expected[depth - 1]}"
    got=$("${runner[@]}" "$perft" "$fen" "$depth")
    [ "$got" = "$want" ] || fail "$fen depth $depth: \"$got\", not \"$want\""
    counted=$((counted + 1))
  done
  depth=${#expected[@]}
  got=$("${runner[@]}" "$perft" "$fen" "$depth" threads 4)
  [ "$got" = "$want" ] || fail "$fen depth $depth on 4 threads: \"$got\""
  divided=$("${runner[@]}" "$perft" "$fen" "$depth" divide)
  sum=$(grep -v '^Nodes' <<< "$divided" | awk -F': ' '{ s += $2 } END { print s }')
  [ "Nodes: $sum" = "$want" ] && [ "$(tail -n 1 <<< "$divided")" = "$want" ] ||
    fail "$fen depth $depth divide: the lines add up to $sum; $(tail -n 1 <<< "$divided")"
done < "$tables"

[ $counted -gt 0 ] || fail "no table read from $tables"
[ $status = 0 ] && echo "perft tables: PASS ($counted counts)"
exit $status
