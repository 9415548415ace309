#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs ORZA as a UCI engine (through PolyGlot) in XBoard's Analysis Mode with MultiPV 3 on a
# virtual X display, driven through XBoard's own keys: XBoard loads a short game from the
# initial position (a book position: the analysis must not answer from the book), analyses it,
# and Alt+Right steps through its moves. XBoard's debug log must then show, for every position,
# iterations of three lines (the three best moves, each with its line), and the screenshot shows
# them in XBoard's engine output window. Ctrl+Q quits.
#
#   tests/gui/uci_multipv.sh [options]
#     -e, --engine PATH     ORZA binary (default: build/orza of this checkout)
#     -o, --out DIR         where xboard.debug, summary.txt and the screenshot go
#                           (default: a new directory under /tmp)
#         --screenshot FILE also copy the screenshot to FILE, e.g. doc/pictures/gui-uci-multipv.png
#         --step SEC        seconds of analysis for each position (default 3)
#         --display N       the virtual display's number (default: the first one free)
#
# Exit status 0 when every position had iterations of three lines with three different first
# moves and XBoard showed no error; 1 otherwise; 2 for bad options or a missing tool. Takes
# about twenty seconds.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
engine="$repo/build/orza"
out=""
shot_copy=""
step=3
display=""

gui_name=uci_multipv
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
while [ $# -gt 0 ]; do
  case $1 in
    -e|--engine) need_arg "$@"; engine=$2; shift 2 ;;
    -o|--out) need_arg "$@"; out=$2; shift 2 ;;
    --screenshot) need_arg "$@"; shot_copy=$2; shift 2 ;;
    --step) need_arg "$@"; step=$2; shift 2 ;;
    --display) need_arg "$@"; display=$2; shift 2 ;;
    -h|--help) usage ;;
    *) die "unknown option $1 (try --help)" ;;
  esac
done
[[ $step =~ ^[0-9]+$ ]] && [ "$step" -ge 1 ] || die "--step must be whole seconds, 1 or more"
[ -x "$engine" ] || die "no engine at $engine (build it, or give --engine)"
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")

gui_need xboard:xboard polyglot:polyglot Xvfb:xvfb xauth:xauth xdotool:xdotool xwd:x11-apps convert:imagemagick || exit 2

if [ -z "$out" ]; then out=$(mktemp -d /tmp/orza-multipv.XXXXXX); fi
mkdir -p "$out" || die "cannot create $out"
out=$(cd "$out" && pwd)
rm -rf "${out:?}/engine" "${out:?}/home"
rm -f "$out/xboard.debug" "$out/summary.txt" "$out/uci-multipv.png"
mkdir -p "$out/engine" "$out/home"
cp "$repo/book.txt" "$out/engine/book.txt"
printf '[Event "MultiPV"]\n[Result "*"]\n\n1. e4 e5 2. Nf3 Nc6 *\n' > "$out/game.pgn"
game_moves=4

gui_xvfb_pid=""
xboard_pid=""
cleanup() {
  [ -z "$xboard_pid" ] || kill "$xboard_pid" 2>/dev/null
  [ -z "$gui_xvfb_pid" ] || kill "$gui_xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' INT TERM
gui_xvfb "$out" "$display" || die "Xvfb did not start"

HOME="$out/home" timeout -k 10 120 xboard -fcp "$engine" -fd "$out/engine" -fUCI \
  -firstOptions "MultiPV=3" -lgf "$out/game.pgn" -lgi 1 -td -1 -mode Analysis -xanimate \
  -debug -nameOfDebugFile "$out/xboard.debug" -saveSettingsOnExit false -soundProgram "" \
  >"$out/xboard.log" 2>&1 &
xboard_pid=$!

problems=()
main_window=""
for _ in $(seq 100); do
  main_window=$(xdotool search --onlyvisible --name '^xboard: ' 2>/dev/null | head -n1)
  [ -n "$main_window" ] && break
  sleep 0.2
done
if [ -z "$main_window" ]; then
  problems+=("XBoard's window did not appear")
else
  sleep 2
  for w in $(xdotool search --onlyvisible --name '^Engine [Oo]utput$' 2>/dev/null); do
    xdotool windowmove "$w" 430 0 windowsize "$w" 800 400
  done
  sleep "$step"
  for _ in $(seq "$game_moves"); do
    xdotool windowfocus --sync "$main_window" 2>/dev/null
    xdotool key --clearmodifiers alt+Right
    sleep "$step"
  done
  xwd -root -silent | /usr/bin/convert xwd:- -crop 1232x480+0+0 +repage +dither -colors 64 \
    "png:$out/uci-multipv.png" 2>/dev/null || problems+=("no screenshot")
  xdotool search --onlyvisible --name '' 2>/dev/null | while read -r w; do
    xdotool getwindowname "$w" 2>/dev/null
  done | sort -u > "$out/windows.txt"
  xdotool windowfocus --sync "$main_window" 2>/dev/null
  xdotool key --clearmodifiers ctrl+q
fi
for _ in $(seq 50); do kill -0 "$xboard_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$xboard_pid" 2>/dev/null && problems+=("XBoard did not quit on Ctrl+Q")

# The log, position by position (a position begins where XBoard sends "analyze" or a move): the
# thinking lines "depth score time nodes ... pv" by depth; each depth must hold three lines with
# three different first moves, and every position at least two such depths.
awk -v want="$game_moves" '
  function close_position() {
    if (position == 0) return
    if (good < 2) { printf "position %d: %d iterations of three lines\n", position, good; bad = 1 }
  }
  function close_depth() {
    if (count == 0) return
    if (count == 3 && firsts[1] != firsts[2] && firsts[2] != firsts[3] && firsts[1] != firsts[3]) good++
    count = 0
  }
  / >first *: (analyze|usermove |[a-h][1-8][a-h][1-8])/ { close_depth(); close_position(); position++; good = 0; depth = -1; next }
  /<first *: [0-9]+ [-+]?[0-9]+ [0-9]+ [0-9]+/ {
    sub(/.*<first *: /, "")
    split($0, f, /[ \t]+/)
    if (f[1] != depth) { close_depth(); depth = f[1] }
    split($0, parts, "\t")
    split(parts[2], moves, " ")
    firsts[++count] = moves[1]
  }
  /tellusererror|Error|Illegal/ { print "error in the log: " $0; bad = 1 }
  END { close_depth(); close_position(); if (position < want + 1) { printf "%d positions analysed of %d\n", position, want + 1; bad = 1 } exit bad }
' "$out/xboard.debug" > "$out/log_check.txt" || problems+=("$(cat "$out/log_check.txt")")
grep -v -E '^(xboard: .*|Engine [Oo]utput|Tags|xboard|)$' "$out/windows.txt" 2>/dev/null | grep -q . &&
  problems+=("other windows on the screen: $(tr '\n' ' ' < "$out/windows.txt")")

[ -n "$shot_copy" ] && [ -f "$out/uci-multipv.png" ] && cp "$out/uci-multipv.png" "$shot_copy"
{
  echo "uci_multipv: ORZA through PolyGlot, MultiPV 3, $((game_moves + 1)) positions; output in $out"
  if [ ${#problems[@]} -eq 0 ]; then echo "uci_multipv: PASS"; else printf 'uci_multipv: FAIL: %s\n' "${problems[@]}"; fi
} | tee "$out/summary.txt"
[ ${#problems[@]} -eq 0 ]
