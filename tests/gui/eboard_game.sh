#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ORZA in eboard on a virtual X display, started as a person starts it: eboard's engine
# bookmark (Peer, Engine Bookmarks; the one its "Generic Engine" dialog saves for ORZA playing
# White at 20 s a move) starts a game, and eboard sends what it sends at every game: "nopost",
# "hard", "new", "st 20", "white", "go". ORZA plays its first move, Black answers g8f6 by two
# clicks on eboard's board, ORZA plays again; then eboard's console (which shows all that the
# engine prints) is shown and Peer, Quit ends eboard. The engine runs through engine_log.sh. It
# checks:
#   - after the feature line, ORZA printed nothing but protocol lines (moves, thinking lines,
#     pongs, results): no reply to "hard" or "easy" and no error;
#   - ORZA played two legal-looking moves, the second after eboard's g8f6.
#   tests/gui/eboard_game.sh [-e ENGINE] [-o DIR] [--screenshot FILE]
# ENGINE defaults to build/orza; DIR (default a new one under /tmp) gets the log, the
# screenshots (shots/) and summary.txt; FILE a reduced copy of the console's screenshot. Exit
# status 0 when all holds, 1 otherwise, 2 for bad options or a missing tool. About 15 s.
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
gui_name=eboard_game
# shellcheck source=tests/gui/lib.sh
source "$here/lib.sh"

engine="$repo/build/orza"
book="$repo/book.txt"
out=""
shot_copy=""
while [ $# -gt 0 ]; do
  case $1 in
    -e|--engine) need_arg "$@"; engine=$2; shift 2 ;;
    -o|--out) need_arg "$@"; out=$2; shift 2 ;;
    --screenshot) need_arg "$@"; shot_copy=$(realpath -m "$2"); shift 2 ;;
    -h|--help) usage ;;
    *) die "unknown option $1 (try --help)" ;;
  esac
done
[ -x "$engine" ] || die "no engine at $engine (build it, or give --engine)"
engine=$(realpath "$engine")
gui_need eboard:eboard Xvfb:xvfb xdotool:xdotool import:imagemagick || exit 2
[ -n "$out" ] || out=$(mktemp -d /tmp/orza-eboard.XXXXXX)
mkdir -p "$out" || die "cannot create $out"
out=$(cd "$out" && pwd)
rm -rf "${out:?}/home" "${out:?}/engine" "${out:?}/shots"
rm -f "$out/engine.log" "$out/engine.log.pid" "$out/summary.txt"
mkdir -p "$out/home/.eboard" "$out/engine" "$out/shots"
cp "$book" "$out/engine/book.txt"
log=$out/engine.log

problems=()
fail() { problems+=("$*"); }
eboard_pid=""
cleanup() {
  [ -n "$eboard_pid" ] && kill "$eboard_pid" 2>/dev/null
  gui_end_pids "$log.pid"
  [ -n "$gui_xvfb_pid" ] && kill "$gui_xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The bookmark as eboard's dialog writes it: caption, directory, command, then ORZA's side
# (White), the time control (20 s a move), depth limit, pondering and the variant.
printf 'EngineBookmark^ORZA (White, 20s per move)^%s^%s %s %s^0^/0/20/0^0^1^0^0\n' \
  "$out/engine" "$here/engine_log.sh" "$log" "$engine" >"$out/home/.eboard/eboard.conf"

gui_display "$out" 1280x1000 || exit 2
echo "$gui_name: eboard on display $DISPLAY; output in $out"
(cd "$out/engine" && HOME=$out/home exec eboard) >"$out/eboard.out" 2>&1 &
eboard_pid=$!
main=""
for _ in $(seq 100); do
  main=$(xdotool search --onlyvisible --name '^eboard' 2>/dev/null | head -n 1)
  [ -n "$main" ] && break
  sleep 0.1
done
# moves_played: how many moves ORZA has played.
moves_played() {
  local n
  n=$(grep -c '^[0-9.]* < move ' "$log" 2>/dev/null)
  echo "${n:-0}"
}
await_moves() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do [ "$(moves_played)" -ge "$1" ] && return 0; sleep 0.1; done
  return 1
}
if [ -z "$main" ]; then
  fail "eboard's window did not appear (see $out/eboard.out)"
else
  sleep 1
  # The "Getting Started" window of a first start.
  for w in $(xdotool search --onlyvisible --name 'Getting Started' 2>/dev/null); do xdotool windowclose "$w" 2>/dev/null; done
  sleep 0.3
  # Peer, Engine Bookmarks, the first bookmark (below "Edit Bookmarks..." in its submenu).
  xdotool mousemove 25 15 click 1
  sleep 0.5
  xdotool mousemove 100 162 click 1
  sleep 0.5
  gui_shot "$out/shots/01-bookmarks.png" 800x400+0+0
  xdotool mousemove 440 185 click 1
  await_moves 1 15 || fail "ORZA played no move within 15 s of the bookmark"
  gui_shot "$out/shots/02-first-move.png" 800x600+0+0
  # Black's g8f6 on the turned board (Black at the bottom, a square 57 pixels from x 2, y 35).
  xdotool mousemove 88 463 click 1
  sleep 0.3
  xdotool mousemove 145 349 click 1
  await_moves 2 25 || fail "ORZA did not answer g8f6 within 25 s"
  grep -q '^[0-9.]* > g8f6$' "$log" || fail "eboard did not send g8f6 (the clicks missed)"
  gui_shot "$out/shots/03-board.png" 800x600+0+0
  # The console tab: what eboard shows of the engine's output.
  xdotool mousemove 754 73 click 1
  sleep 0.8
  gui_shot "$out/shots/04-console.png" 800x600+0+0
  xdotool mousemove 25 15 click 1
  sleep 0.5
  xdotool mousemove 44 274 click 1
  gui_wait_gone "$eboard_pid" 5 || fail "eboard did not end on Peer, Quit"
fi
kill "$eboard_pid" 2>/dev/null
eboard_pid=""
sleep 0.5
gui_end_pids "$log.pid"

report=$(awk '
  { t = $0; sub(/^[0-9.]+ /, "", t) }
  t ~ /^> / { sent[substr(t, 3)] = 1; next }
  t !~ /^< / { next }
  { t = substr(t, 3) }
  t ~ /^feature / { features = 1; next }
  !features { next }
  t ~ /^move [a-h][1-8][a-h][1-8][qrbn]?$/ { moves = moves " " substr(t, 6); next }
  t ~ /^-?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+( |$)/ || t ~ /^pong -?[0-9]+$/ { next }
  t ~ /^(1-0|0-1|1\/2-1\/2) \{.*\}$/ { next }
  { other++; if (other <= 3) print "problem\tnot a protocol line on the engine output: \"" t "\"" }
  END {
    if (!features) print "problem\tno feature line"
    if (!("hard" in sent)) print "info\teboard sent no \"hard\" this time"
    print "summary\tORZA played" (moves == "" ? " nothing" : moves) " from eboard'"'"'s bookmark (nopost, hard, new, st 20, white, go); " (other + 0) " other lines on its output"
  }' "$log" 2>/dev/null)
gui_take_report "$report"
[ -n "$shot_copy" ] && [ -f "$out/shots/04-console.png" ] &&
  { convert "$out/shots/04-console.png" -crop 800x600+0+0 +repage +dither -colors 32 "png:$shot_copy" || fail "cannot write $shot_copy"; }
kill "$gui_xvfb_pid" 2>/dev/null
gui_xvfb_pid=""
gui_verdict "$out" "ORZA in eboard: a game from its engine bookmark" "${gui_summary:-no summary}" \
  "${problems[0]:-}" "sent by eboard: $(grep -o ' > .*' "$log" 2>/dev/null | cut -c4- | head -n 8 | tr '\n' ',' | sed 's/,$//; s/,/, /g')" \
  "screenshots: $out/shots${shot_copy:+, $shot_copy}"
