#!/usr/bin/env bash
# The long soak: many XBoard matches against Fairy-Max side by side, each on its own virtual
# display, at 40 moves in 15 seconds: ten 10-game matches over the XBoard protocol, two 10-game
# matches from set-up positions (setboard: Black to move, en passant, few pieces), and two
# 10-game matches through the UCI adapter. Fails when any match reports a bad game.
#   tools/gui/soak.sh [ENGINE] [OUT_DIR]
set -u
cd "$(dirname "$0")/../.."
engine=$(realpath "${1:-build/orza}")
out=${2:-$(mktemp -d /tmp/orza-soak.XXXXXX)}
mkdir -p "$out"
common=(-e "$engine" -g 10 --tc 0:15 --mps 40 --draw-after 150 --timeout 2400)
pids=()
for i in $(seq 1 10); do
  tools/gui_match.sh "${common[@]}" -p xboard -o "$out/xboard-$i" >"$out/xboard-$i.txt" 2>&1 &
  pids+=($!)
done
for set in a b; do
  tools/gui_match.sh "${common[@]}" -p xboard --positions "tools/gui/soak_positions_$set.epd" \
    -o "$out/setup-$set" >"$out/setup-$set.txt" 2>&1 &
  pids+=($!)
done
for i in 1 2; do
  tools/gui_match.sh "${common[@]}" -p uci -o "$out/uci-$i" >"$out/uci-$i.txt" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for f in "$out"/*.txt; do echo "== $(basename "$f" .txt)"; tail -n 3 "$f"; done
[ $status = 0 ] && echo "soak: PASS (logs in $out)" || echo "soak: FAIL (logs in $out)"
exit $status
