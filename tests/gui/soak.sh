#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The long soak: many XBoard matches against Fairy-Max side by side, each on its own virtual
# display, at 40 moves in 15 seconds: ten 10-game matches over the XBoard protocol, two 10-game
# matches from set-up positions (setboard: Black to move, en passant, few pieces), and two
# 10-game matches through the UCI adapter. Fails when any match reports a bad game.
#   tests/gui/soak.sh [ENGINE] [OUT_DIR]
# At most PARALLEL matches (default: half the processors) play at once, so that neither engine
# is starved of time by the others.
set -u
cd "$(dirname "$0")/../.." || exit 1
engine=$(realpath "${1:-build/orza}")
out=${2:-$(mktemp -d /tmp/orza-soak.XXXXXX)}
mkdir -p "$out"
common=(-e "$engine" -g 10 --tc 0:15 --mps 40 --draw-after 150 --timeout 2400)
parallel=${PARALLEL:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
status=0
running=0

# Starts one match in the background once fewer than $parallel are running.
match() {
  local name=$1
  shift
  if [ "$running" -ge "$parallel" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  tests/gui/gui_match.sh "${common[@]}" "$@" -o "$out/$name" >"$out/$name.txt" 2>&1 &
  running=$((running + 1))
}

for i in $(seq 1 10); do match "xboard-$i" -p xboard; done
for set in a b; do match "setup-$set" -p xboard --positions "tests/gui/soak_positions_$set.epd"; done
for i in 1 2; do match "uci-$i" -p uci; done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for f in "$out"/*.txt; do echo "== $(basename "$f" .txt)"; tail -n 3 "$f"; done
[ $status = 0 ] && echo "soak: PASS (logs in $out)" || echo "soak: FAIL (logs in $out)"
exit $status
