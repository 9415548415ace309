#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ORZA analysing in Scid on a virtual X display, driven by Scid's own keys: Scid opens a short
# game that starts in ORZA's book (1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O h6, out of the
# book at the last move); F2 starts ORZA as an XBoard engine in the first analysis window, F3 as
# a UCI engine in the second; Right steps through the ten moves, Left takes two back, Right
# replays one, each position analysed for --step seconds; File, Exit quits Scid. Both engines
# run through engine_log.sh, which logs their pipes with the time.
#
#   tests/gui/scid_analysis.sh [options]
#     -e, --engine PATH     ORZA binary (default: build/orza of this checkout)
#         --xboard-engine PATH, --uci-engine PATH
#                           another program for one of the two windows (default: --engine)
#         --book FILE       book.txt for the engines' working directory (default: this checkout's)
#     -o, --out DIR         where the logs, what Scid showed at each step (state/), the
#                           screenshots (shots/) and summary.txt go (default: a new directory
#                           under /tmp)
#         --screenshot FILE also copy a screenshot (step 3: after 2. Nf3, both windows) to FILE,
#                           reduced, e.g. doc/pictures/gui-scid-analysis.png
#         --step SEC        seconds of analysis for each position (default 2)
#         --timeout SEC     the whole run must end in this time (default 180)
#
# For each of the 14 positions shown, with what Scid showed at the end of its step (its board
# and analysis windows, read through Tk's send) and the engines' logs, it checks:
#   - Scid sent each engine the position on its board (XBoard: new, force, setboard, go; UCI:
#     stop, position, go infinite);
#   - XBoard: ORZA printed a thinking line of a search begun after that "go" (a line's time field
#     dates its search), and no line of an earlier search came more than 0.5 s after Scid's
#     "new" (a stale line: analysis of a position Scid no longer shows), nor a move;
#   - UCI: ORZA printed at least one "info ... pv" line before "stop" (a book answer, "info
#     string book move", is no analysis), and answered "stop" within a second with a legal
#     bestmove;
#   - every line of ORZA's own search and every line Scid showed is legal, move after move, in
#     the position it was printed or shown for (Scid's own move rules);
#   - both analysis windows showed at least one line, and none from another position;
#   - at the end each engine's output closed within 2 s of Scid's "quit".
# Exit status 0 when all holds, 1 otherwise, 2 for bad options or a missing tool. The last line
# printed is the one-line summary. Takes about 40 s.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
gui_name=scid_analysis
# shellcheck source=tests/gui/lib.sh
source "$here/lib.sh"

engine="$repo/build/orza"
xboard_engine=""
uci_engine=""
book="$repo/book.txt"
out=""
shot_copy=""
step=2
timeout_s=180

while [ $# -gt 0 ]; do
  case $1 in
    -e|--engine) need_arg "$@"; engine=$2; shift 2 ;;
    --xboard-engine) need_arg "$@"; xboard_engine=$2; shift 2 ;;
    --uci-engine) need_arg "$@"; uci_engine=$2; shift 2 ;;
    --book) need_arg "$@"; book=$2; shift 2 ;;
    -o|--out) need_arg "$@"; out=$2; shift 2 ;;
    --screenshot) need_arg "$@"; shot_copy=$2; shift 2 ;;
    --step) need_arg "$@"; step=$2; shift 2 ;;
    --timeout) need_arg "$@"; timeout_s=$2; shift 2 ;;
    -h|--help) usage ;;
    *) die "unknown option $1 (try --help)" ;;
  esac
done
[[ $step =~ ^[0-9]+$ ]] && [ "$step" -ge 1 ] || die "--step must be whole seconds, 1 or more"
[[ $timeout_s =~ ^[0-9]+$ ]] && [ "$timeout_s" -ge 30 ] || die "--timeout must be 30 seconds or more"
for e in engine xboard_engine uci_engine; do
  [ -n "${!e}" ] || { printf -v "$e" '%s' "$engine"; }
  [ -x "${!e}" ] || die "no engine at ${!e} (build it, or give --engine)"
  printf -v "$e" '%s' "$(realpath "${!e}")"
done
[ -f "$book" ] || die "no book at $book"
[ -z "$shot_copy" ] || shot_copy=$(realpath -m "$shot_copy")

gui_need scid:scid wish:tk Xvfb:xvfb xauth:xauth xdotool:xdotool import:imagemagick || exit 2

if [ -z "$out" ]; then out=$(mktemp -d /tmp/orza-scid-analysis.XXXXXX); fi
mkdir -p "$out" || die "cannot create $out"
out=$(cd "$out" && pwd)
rm -rf "${out:?}/engine" "${out:?}/home" "${out:?}/state" "${out:?}/shots" "${out:?}/check"
rm -f "$out"/*.log "$out"/*.log.pid "$out/summary.txt"
mkdir -p "$out/engine" "$out/home" "$out/state" "$out/shots" "$out/check"
cp "$book" "$out/engine/book.txt"
cat >"$out/game.pgn" <<'EOF'
[Event "ORZA analysis in Scid"]
[Site "?"]
[Date "????.??.??"]
[Round "-"]
[White "?"]
[Black "?"]
[Result "*"]

1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O h6 *
EOF
# The keys after the start: ten moves forward, two back, one forward again.
keys=(Right Right Right Right Right Right Right Right Right Right Left Left Right)
shot_step=3

problems=()
began=$(date +%s)
deadline=$((began + timeout_s))

cleanup() {
  [ -z "$scid_pid" ] || kill "$scid_pid" 2>/dev/null
  gui_end_pids "$out/xboard.log.pid" "$out/uci.log.pid"
  [ -z "$gui_xvfb_pid" ] || kill "$gui_xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' INT TERM

gui_display "$out" 1600x1000 || exit 2
echo "$gui_name: Scid on display $DISPLAY; output in $out"
scid_setup "$out/home"
scid_engine "$out/home" "ORZA (XBoard)" 0 "$out/xboard.log" "$xboard_engine" "$out/engine"
scid_engine "$out/home" "ORZA (UCI)" 1 "$out/uci.log" "$uci_engine" "$out/engine"

# How often Scid has started an engine on a position ("go", or XBoard's "analyze"), from its log.
gos() { local n; n=$(grep -c -E '^[0-9.]+ > (go|analyze)( |$)' "$1" 2>/dev/null); echo "${n:-0}"; }
# Waits (at most 15 s, never past the deadline) until Scid has sent both engines another "go".
await_go() {
  local xb=$1 uci=$2 what=$3 until=$(( $(date +%s) + 15 ))
  [ "$until" -le "$deadline" ] || until=$deadline
  while [ "$(gos "$out/xboard.log")" -lt "$xb" ] || [ "$(gos "$out/uci.log")" -lt "$uci" ]; do
    if [ "$(date +%s)" -ge "$until" ] || ! kill -0 "$scid_pid" 2>/dev/null; then
      fail "Scid did not start the analysis of $what (XBoard: $(gos "$out/xboard.log") of $xb \"go\", UCI: $(gos "$out/uci.log") of $uci)"
      return 1
    fi
    sleep 0.1
  done
}
# What Scid shows now: its state (scid_probe.tcl) and the screen.

run_session() {
  local i name
  : >"$out/steps.tsv"
  scid_start "$out/home" "$out/game.pgn" "$out/scid.log" >"$out/start.txt" ||
    { fail "Scid did not start: $(cat "$out/start.txt") (see $out/scid.log)"; return; }
  scid_key F2
  await_go 1 0 "the initial position by the XBoard engine (F2)" || return
  scid_key F3
  await_go 1 1 "the initial position by the UCI engine (F3)" || return
  sleep "$step"
  scid_look "$out" 00 start
  for i in "${!keys[@]}"; do
    name=$(printf '%02d' $((i + 1)))
    scid_key "${keys[$i]}"
    await_go $((i + 2)) $((i + 2)) "step $name (${keys[$i]})" || return
    sleep "$step"
    scid_look "$out" "$name" "${keys[$i]}"
  done
}
run_session

# --- what the engines printed, and Scid's verdict on the moves -------------------------------
scid_check_moves "$out" xboard uci || fail "Scid did not check the lines"

# --- Scid quits; each engine should end on its "quit" -----------------------------------------
if [ -n "$scid_pid" ] && kill -0 "$scid_pid" 2>/dev/null; then
  scid_exit 15 || { fail "Scid did not end after File, Exit"; kill "$scid_pid" 2>/dev/null; }
fi
sleep 2
ended_at=$EPOCHREALTIME
gui_end_pids "$out/xboard.log.pid" "$out/uci.log.pid"
sleep 0.3
scid_pid=""
kill "$gui_xvfb_pid" 2>/dev/null; wait "$gui_xvfb_pid" 2>/dev/null; gui_xvfb_pid=""
elapsed=$(($(date +%s) - began))

# --- the verdict --------------------------------------------------------------------------------
# The whole logs now, with the quitting: their lines up to the last step are those checked above.
scid_split_logs "$out" xboard uci
report=$(awk -F'\t' -v ended="$ended_at" -f "$here/scid_analysis.awk" \
  "$out/check/results.tsv" "$out/steps.tsv" "$out/check/states.tsv" \
  "$out/check/xboard.tsv" "$out/check/uci.tsv")
gui_take_report "$report"

shot=$out/shots/$(printf '%02d' $shot_step).png
if [ -n "$shot_copy" ] && [ -f "$shot" ]; then
  gui_small_copy "$shot" "$shot_copy" 1600x620+0+0 || fail "cannot write $shot_copy"
fi

gui_verdict "$out" "ORZA in Scid's analysis windows, XBoard and UCI: $elapsed s, $step s a position" \
  "${gui_summary:-no summary}" "${gui_summary:-${problems[0]:-}}" \
  "screenshots: $out/shots (one a step)${shot_copy:+, $shot_copy}"
