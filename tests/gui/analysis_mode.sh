#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs ORZA in XBoard's Analysis Mode on a virtual X display, driven through XBoard's own keys
# as a user would: XBoard loads a short game (1. e4 e5 2. Nf3 Nc6 3. Bb5 a6) and starts in
# Analysis Mode on its initial position; Alt+Right steps through the six moves, Alt+Left takes
# two back, Alt+Right replays one; a FEN pasted with Shift+Ctrl+V sets up a new position (Black
# to move, en passant possible), Ctrl+A analyses it, Ctrl+E leaves Analysis Mode, Ctrl+Q quits.
# Then it checks XBoard's debug log and the windows on the screen.
#
#   tests/gui/analysis_mode.sh [options]
#     -e, --engine PATH     ORZA binary (default: build/orza of this checkout)
#         --book FILE       book.txt for ORZA's working directory (default: this checkout's)
#     -o, --out DIR         where xboard.debug, summary.txt and the screenshot go
#                           (default: a new directory under /tmp)
#         --screenshot FILE also copy the screenshot (XBoard's windows while ORZA analyses the
#                           set-up position) to FILE, e.g. doc/pictures/gui-analysis-mode.png
#         --step SEC        seconds of analysis for each position (default 2)
#         --timeout SEC     the whole run must end in this time (default 120)
#
# Exit status 0 when ORZA received "analyze", printed thinking lines for every position XBoard
# had it analyse, followed every move and take-back sent while it analysed, took the set-up
# position, answered every "." with a "stat01:" line, played no move, got "exit" and "quit",
# sent no error and XBoard showed no window but its board, the engine output and the game's
# tags; 1 otherwise; 2 for bad options or a missing tool. Takes about half a minute.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

engine="$repo/build/orza"
book="$repo/book.txt"
out=""
shot_copy=""
step=2
timeout_s=120

gui_name=analysis_mode
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

while [ $# -gt 0 ]; do
  case $1 in
    -e|--engine) need_arg "$@"; engine=$2; shift 2 ;;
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
[[ $timeout_s =~ ^[0-9]+$ ]] && [ "$timeout_s" -ge 10 ] || die "--timeout must be 10 seconds or more"
[ -x "$engine" ] || die "no engine at $engine (build it, or give --engine)"
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
[ -f "$book" ] || die "no book at $book"

# --- tools: installed from Debian when missing (needs root) ---------------------------------
gui_need xboard:xboard Xvfb:xvfb xauth:xauth xdotool:xdotool xclip:xclip xwd:x11-apps convert:imagemagick || exit 2

# --- the run's directory ---------------------------------------------------------------------
if [ -z "$out" ]; then out=$(mktemp -d /tmp/orza-analysis.XXXXXX); fi
mkdir -p "$out" || die "cannot create $out"
out=$(cd "$out" && pwd)
rm -rf "${out:?}/engine" "${out:?}/home"
rm -f "$out/xboard.debug" "$out/xboard.log" "$out/summary.txt" "$out/windows.txt" \
      "$out/analysis-mode.png"
mkdir -p "$out/engine" "$out/home"
cp "$book" "$out/engine/book.txt"
cat > "$out/game.pgn" <<'EOF'
[Event "ORZA in Analysis Mode"]
[Site "?"]
[Date "????.??.??"]
[Round "-"]
[White "?"]
[Black "?"]
[Result "*"]

1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *
EOF
game_moves=6
# 1. Nf3 d5 2. Nc3 d4 3. e4: Black to move, d4xe3 en passant among its moves.
fen="rnbqkbnr/ppp1pppp/8/8/3pP3/2N2N2/PPPP1PPP/R1BQKB1R b KQkq e3 0 3"

# --- a virtual display of our own ------------------------------------------------------------
gui_xvfb_pid=""
xboard_pid=""
cleanup() {
  [ -z "$xboard_pid" ] || kill "$xboard_pid" 2>/dev/null
  [ -z "$gui_xvfb_pid" ] || kill "$gui_xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' INT TERM
gui_xvfb "$out" || die "Xvfb did not start"
echo "analysis_mode: ORZA in XBoard's Analysis Mode on display $DISPLAY; output in $out"

began=$(date +%s)
deadline=$((began + timeout_s))
HOME="$out/home" timeout -k 10 "$timeout_s" xboard \
  -fcp "$engine" -fd "$out/engine" -lgf "$out/game.pgn" -lgi 1 -td -1 -mode Analysis \
  -xanimate -debug -nameOfDebugFile "$out/xboard.debug" \
  -saveSettingsOnExit false -soundProgram "" >"$out/xboard.log" 2>&1 &
xboard_pid=$!

problems=()

# How often XBoard has sent ORZA a line that matches the pattern.
sent() {
  local n
  n=$(grep -c -E "^[0-9]+ >first *: ($1)\$" "$out/xboard.debug" 2>/dev/null)
  echo "${n:-0}"
}
# Waits until XBoard has sent the pattern N times (at most 15 s, and never past the deadline).
await_sent() {
  local pattern=$1 count=$2 what=$3 until=$(( $(date +%s) + 15 ))
  [ "$until" -le "$deadline" ] || until=$deadline
  while [ "$(sent "$pattern")" -lt "$count" ]; do
    if [ "$(date +%s)" -ge "$until" ] || ! kill -0 "$xboard_pid" 2>/dev/null; then
      fail "XBoard did not send $what (wanted $count \"$pattern\", saw $(sent "$pattern"))"
      return 1
    fi
    sleep 0.2
  done
}
main_window=""
# A key to XBoard's board window, which has to hold the focus (there is no window manager).
press() {
  xdotool windowfocus --sync "$main_window" 2>/dev/null
  xdotool key --clearmodifiers "$1"
}
move_pattern='[a-h][1-8][a-h][1-8][qrbn]?'

# The screenshot, and the names of the windows on the screen: an error or any other popup
# would be one more.
look() {
  local w
  xwd -root -silent | /usr/bin/convert xwd:- -crop 1232x500+0+0 +repage +dither -colors 64 \
    "png:$out/analysis-mode.png" 2>/dev/null || fail "no screenshot"
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    xdotool getwindowname "$w" 2>/dev/null
  done | sort -u > "$out/windows.txt"
}

run_session() {
  local w
  for _ in $(seq 100); do
    main_window=$(xdotool search --onlyvisible --name '^xboard: ' 2>/dev/null | head -n1)
    [ -n "$main_window" ] && break
    kill -0 "$xboard_pid" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$main_window" ] || { fail "XBoard's window did not appear"; return; }
  await_sent analyze 1 '"analyze" at the start' || return
  # Side by side for the screenshot: the board, the engine output to its right, the tags below.
  for w in $(xdotool search --onlyvisible --name '^Engine [Oo]utput$' 2>/dev/null); do
    xdotool windowmove "$w" 430 0 windowsize "$w" 800 330
  done
  for w in $(xdotool search --onlyvisible --name '^Tags$' 2>/dev/null); do
    xdotool windowmove "$w" 430 340
  done
  sleep "$step"

  local i moves=0
  for i in $(seq "$game_moves"); do
    press alt+Right
    moves=$((moves + 1))
    await_sent "$move_pattern" "$moves" "move $moves of the game" || return
    sleep "$step"
  done
  for i in 1 2; do
    press alt+Left
    await_sent undo "$i" "take-back $i" || return
    sleep "$step"
  done
  press alt+Right
  moves=$((moves + 1))
  await_sent "$move_pattern" "$moves" "the move replayed after the take-backs" || return
  sleep "$step"

  # Paste Position reads the clipboard; xclip serves it for that one paste.
  printf '%s' "$fen" | xclip -selection clipboard -loops 1 2>/dev/null &
  local clip_pid=$!
  sleep 0.5
  press ctrl+shift+v
  await_sent 'setboard .*' 1 "the pasted position" || { kill "$clip_pid" 2>/dev/null; return; }
  wait "$clip_pid" 2>/dev/null
  local analyses
  analyses=$(sent analyze)
  press ctrl+a
  await_sent analyze $((analyses + 1)) '"analyze" for the pasted position' || return
  sleep "$step"

  look
  local exits
  exits=$(sent exit)
  press ctrl+e
  await_sent exit $((exits + 1)) '"exit" on leaving Analysis Mode' || return
  sleep 1
  press ctrl+q
}
run_session
# After a failure the screen as it was, then XBoard is asked to quit, and ended if it does not.
if [ ${#problems[@]} -gt 0 ] && kill -0 "$xboard_pid" 2>/dev/null; then
  [ -f "$out/windows.txt" ] || look
  [ -z "$main_window" ] || press ctrl+q
  for _ in $(seq 50); do kill -0 "$xboard_pid" 2>/dev/null || break; sleep 0.2; done
  kill "$xboard_pid" 2>/dev/null
fi

# XBoard ends after Ctrl+Q (or at the timeout, when something went wrong).
wait "$xboard_pid"
xboard_rc=$?
xboard_pid=""
elapsed=$(($(date +%s) - began))
kill "$gui_xvfb_pid" 2>/dev/null; wait "$gui_xvfb_pid" 2>/dev/null; gui_xvfb_pid=""
if [ "$xboard_rc" = 124 ] || [ "$xboard_rc" = 137 ]; then
  fail "XBoard did not end within $timeout_s s"
elif [ "$xboard_rc" = 143 ]; then
  fail "XBoard did not quit on Ctrl+Q and was ended"
elif [ "$xboard_rc" != 0 ]; then
  fail "xboard exited with status $xboard_rc: $(tail -n 3 "$out/xboard.log" | tr '\n' ' ')"
fi

# --- the verdict from the debug log ----------------------------------------------------------
# Positions analysed: from "analyze" to "exit", each move, take-back or set-up while it runs
# starts a new one; each must get at least one thinking line ("depth score time nodes pv").
touch "$out/xboard.debug"
log_report=$(awk -v game_moves="$game_moves" '
  function is_move(s) { return s ~ /^[a-h][1-8][a-h][1-8][qrbn]?$/ }
  function close_position() {
    if (!analysing) return
    positions++
    if (lines == 0) { printf "problem\tORZA printed no thinking line for position %d (%s)\n", positions, what }
    else { total_lines += lines; if (min_lines == 0 || lines < min_lines) min_lines = lines }
  }
  function open_position(why) { analysing = 1; lines = 0; what = why }
  /does not support|[Ee]rror [Pp]opup/ { printf "problem\tXBoard: %s\n", $0 }
  /^[0-9]+ >first *: / {
    c = $0; sub(/^[0-9]+ >first *: /, "", c); split(c, w, " ")
    if (w[1] == "analyze") { close_position(); analyses++; open_position("after \"analyze\"") }
    else if (w[1] == "exit") { close_position(); exits++; analysing = 0 }
    else if (w[1] == "quit") quits++
    else if (w[1] == ".") { if (analysing) dots++; else printf "problem\tXBoard sent \".\" outside the analysis\n" }
    else if (w[1] == "setboard") { setboards++; if (analysing) { close_position(); open_position("after \"" c "\"") } }
    else if (analysing && (w[1] == "undo" || w[1] == "new" || is_move(w[1]))) {
      if (w[1] == "undo") undos++; else if (w[1] != "new") moves++
      close_position(); open_position("after \"" c "\"")
    }
    next
  }
  /^[0-9]+ <first *: / {
    r = $0; sub(/^[0-9]+ <first *: /, "", r)
    if (r ~ /^[0-9]+ -?[0-9]+ [0-9]+ [0-9]+/) { if (analysing) lines++; next }
    if (r ~ /^stat01: /) { stats++; next }
    if (r ~ /^(Error|Illegal|tellusererror|telluser|move |resign|[0-9]+-[0-9]+|1\/2-1\/2)/)
      printf "problem\tORZA answered \"%s\"\n", r
  }
  END {
    if (analyses < 2) printf "problem\tORZA received \"analyze\" %d times, not twice (start, pasted position)\n", analyses
    if (moves < game_moves + 1) printf "problem\tonly %d moves reached ORZA while it analysed, %d were sent\n", moves, game_moves + 1
    if (undos < 2) printf "problem\tonly %d take-backs reached ORZA while it analysed\n", undos
    if (setboards < 1) printf "problem\tno setboard reached ORZA\n"
    if (exits < 1) printf "problem\tORZA never received \"exit\"\n"
    if (quits < 1) printf "problem\tORZA never received \"quit\"\n"
    if (stats != dots) printf "problem\tORZA answered %d of %d \".\" with stat01\n", stats, dots
    if (positions > 0)
      printf "info\tORZA analysed %d positions in Analysis Mode (thinking lines each: %d at least, %.1f on average): %d moves and %d take-backs followed while analysing, %d set-up position(s), %d analyze, %d exit; %d \".\" answered with stat01\n", positions, min_lines, total_lines / positions, moves, undos, setboards, analyses, exits, dots
  }' "$out/xboard.debug")
info_lines=()
while IFS=$'\t' read -r kind text; do
  case $kind in
    problem) fail "$text" ;;
    info) info_lines+=("$text") ;;
  esac
done <<< "$log_report"
if [ -f "$out/windows.txt" ]; then
  while IFS= read -r name; do
    [[ $name =~ ^(xboard(:\ .*)?|Tags|Engine\ [Oo]utput)?$ ]] || fail "XBoard showed a window \"$name\""
  done < "$out/windows.txt"
fi
if [ -n "$shot_copy" ] && [ -f "$out/analysis-mode.png" ]; then
  cp "$out/analysis-mode.png" "$shot_copy" || fail "cannot copy the screenshot to $shot_copy"
fi

{
  echo "ORZA in XBoard's Analysis Mode: $elapsed s, $step s a position"
  for l in "${info_lines[@]}"; do echo "$l"; done
  [ ! -f "$out/windows.txt" ] || echo "windows: $(grep -v '^$' "$out/windows.txt" | paste -sd, | sed 's/,/, /g')"
  [ ! -f "$out/analysis-mode.png" ] || echo "screenshot: ${shot_copy:-$out/analysis-mode.png}"
  if [ ${#problems[@]} -eq 0 ]; then
    echo "verdict: PASS"
  else
    for p in "${problems[@]}"; do echo "problem: $p"; done
    echo "verdict: FAIL (see $out/xboard.debug)"
  fi
} | tee "$out/summary.txt"
[ ${#problems[@]} -eq 0 ]
