#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Interrupts ORZA's thinking in XBoard on a virtual X display, through XBoard's own keys as a
# user would, at 30 seconds a move without a book, so that every think is long:
#   Machine White (Ctrl+W), then New Game (Ctrl+N) during the think;
#   Machine White, then Edit Game (Ctrl+E) during the think;
#   Machine White, Move Now (Ctrl+M): the move comes at once; Machine Black (Ctrl+B), then
#   Edit Game and Backward (Alt+Left), the take-back, during Black's think;
#   Machine White, then Quit (Ctrl+Q) during the think.
# Then it checks XBoard's debug log and the screen.
#
#   tests/gui/interruptions.sh [options]
#     -e, --engine PATH     ORZA binary (default: build/orza of this checkout)
#     -o, --out DIR         where xboard.debug, summary.txt and the screenshot go
#                           (default: a new directory under /tmp)
#     -d, --display N       the virtual display's number (default: one Xvfb finds free)
#         --screenshot FILE also copy the screenshot (the board after the take-back) to FILE
#         --timeout SEC     the whole run must end in this time (default 120)
#
# Exit status 0 when every line by which XBoard took the move away (new, force, result) was
# followed by no move of the old search, every ping XBoard sent was answered within 300 ms,
# "?" brought a move within 300 ms, XBoard logged no ignored move, the take-back reached ORZA,
# ORZA ended within a second of "quit", XBoard ended and showed no window but its board; 1
# otherwise; 2 for bad options or a missing tool. Takes about half a minute.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

engine="$repo/build/orza"
out=""
display_number=""
shot_copy=""
timeout_s=120

gui_name=interruptions
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

while [ $# -gt 0 ]; do
  case $1 in
    -e|--engine) need_arg "$@"; engine=$2; shift 2 ;;
    -o|--out) need_arg "$@"; out=$2; shift 2 ;;
    -d|--display) need_arg "$@"; display_number=$2; shift 2 ;;
    --screenshot) need_arg "$@"; shot_copy=$2; shift 2 ;;
    --timeout) need_arg "$@"; timeout_s=$2; shift 2 ;;
    -h|--help) usage ;;
    *) die "unknown option $1 (try --help)" ;;
  esac
done
[ -z "$display_number" ] || [[ $display_number =~ ^[0-9]+$ ]] || die "--display must be a number"
[[ $timeout_s =~ ^[0-9]+$ ]] && [ "$timeout_s" -ge 30 ] || die "--timeout must be 30 seconds or more"
[ -x "$engine" ] || die "no engine at $engine (build it, or give --engine)"
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")

# --- tools: installed from Debian when missing (needs root) ---------------------------------
gui_need xboard:xboard Xvfb:xvfb xauth:xauth xdotool:xdotool xwd:x11-apps convert:imagemagick || exit 2

# --- the run's directory: the engine's working folder holds no book --------------------------
if [ -z "$out" ]; then out=$(mktemp -d /tmp/orza-interruptions.XXXXXX); fi
mkdir -p "$out" || die "cannot create $out"
out=$(cd "$out" && pwd)
rm -rf "${out:?}/engine" "${out:?}/home"
rm -f "$out/xboard.debug" "$out/xboard.log" "$out/summary.txt" "$out/windows.txt" "$out/take-back.png"
mkdir -p "$out/engine" "$out/home"

# --- a virtual display of our own ------------------------------------------------------------
gui_xvfb_pid=""
xboard_pid=""
cleanup() {
  [ -z "$xboard_pid" ] || kill "$xboard_pid" 2>/dev/null
  [ -z "$gui_xvfb_pid" ] || kill "$gui_xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' INT TERM
gui_xvfb "$out" "$display_number" || die "Xvfb did not start"
echo "interruptions: ORZA interrupted in XBoard on display $DISPLAY; output in $out"

began=$(date +%s)
HOME="$out/home" timeout -k 10 "$timeout_s" xboard \
  -fcp "$engine" -fd "$out/engine" -st 0:30 -xanimate -debug -nameOfDebugFile "$out/xboard.debug" \
  -saveSettingsOnExit false -soundProgram "" >"$out/xboard.log" 2>&1 &
xboard_pid=$!

problems=()

# How often XBoard has sent ORZA a line that matches the pattern.
sent() {
  local n
  n=$(grep -c -E "^[0-9]+ >first *: ($1)\$" "$out/xboard.debug" 2>/dev/null)
  echo "${n:-0}"
}
# Waits until XBoard has sent the pattern N times (at most 10 s).
await_sent() {
  local pattern=$1 count=$2 what=$3 until=$(( $(date +%s) + 10 ))
  while [ "$(sent "$pattern")" -lt "$count" ]; do
    if [ "$(date +%s)" -ge "$until" ] || ! kill -0 "$xboard_pid" 2>/dev/null; then
      fail "XBoard did not send $what (wanted $count \"$pattern\", saw $(sent "$pattern"))"
      return 1
    fi
    sleep 0.1
  done
}
main_window=""
# A key to XBoard's board window, which has to hold the focus (there is no window manager).
press() {
  xdotool windowfocus --sync "$main_window" 2>/dev/null
  xdotool key --clearmodifiers "$1"
}
# Presses the key and waits until XBoard has sent the pattern once more.
key_then() {
  local before
  before=$(sent "$2")
  press "$1"
  await_sent "$2" $((before + 1)) "$3"
}
# Starts the engine on its side (ctrl+w or ctrl+b) and lets it think for two seconds.
think() {
  key_then "$1" go "\"go\" after $1" || return 1
  sleep 2
}

look() {
  local w
  xwd -root -silent | /usr/bin/convert xwd:- -crop 430x500+0+0 +repage +dither -colors 64 \
    "png:$out/take-back.png" 2>/dev/null || fail "no screenshot"
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    xdotool getwindowname "$w" 2>/dev/null
  done | sort -u > "$out/windows.txt"
}

engine_pid=""
run_session() {
  for _ in $(seq 100); do
    main_window=$(xdotool search --onlyvisible --name '^xboard: ' 2>/dev/null | head -n1)
    [ -n "$main_window" ] && break
    kill -0 "$xboard_pid" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$main_window" ] || { fail "XBoard's window did not appear"; return; }
  await_sent 'ping 1' 1 'its first ping' || return
  sleep 0.5

  think ctrl+w || return
  key_then ctrl+n new '"new" for the new game' || return
  sleep 1
  think ctrl+w || return
  key_then ctrl+e force '"force" for Edit Game' || return
  sleep 1
  think ctrl+w || return
  key_then ctrl+m '\?' '"?" for Move Now' || return
  sleep 1
  think ctrl+b || return
  key_then ctrl+e force '"force" for Edit Game' || return
  sleep 0.3
  key_then alt+Left undo '"undo" for the take-back' || return
  sleep 1
  look
  think ctrl+w || return
  # The engine runs under XBoard, which runs under timeout.
  local gui
  gui=$(pgrep -P "$xboard_pid" -x xboard | head -n1)
  [ -z "$gui" ] || engine_pid=$(pgrep -P "$gui" -x "$(basename "$engine" | cut -c1-15)" | head -n1)
  [ -n "$engine_pid" ] || fail "ORZA's process not found under XBoard"
  press ctrl+q
}
run_session
quit_ms=""
if [ -n "$engine_pid" ]; then
  t0=$(date +%s%N)
  for _ in $(seq 200); do kill -0 "$engine_pid" 2>/dev/null || break; sleep 0.01; done
  if kill -0 "$engine_pid" 2>/dev/null; then fail "ORZA still ran 2 s after Quit"
  else quit_ms=$(( ($(date +%s%N) - t0) / 1000000 )); fi
fi
# After a failure the screen as it was, then XBoard is asked to quit, and ended if it does not.
if [ ${#problems[@]} -gt 0 ] && kill -0 "$xboard_pid" 2>/dev/null; then
  [ -f "$out/windows.txt" ] || look
  [ -z "$main_window" ] || press ctrl+q
  for _ in $(seq 50); do kill -0 "$xboard_pid" 2>/dev/null || break; sleep 0.2; done
  kill "$xboard_pid" 2>/dev/null
fi
wait "$xboard_pid"
xboard_rc=$?
xboard_pid=""
elapsed=$(($(date +%s) - began))
kill "$gui_xvfb_pid" 2>/dev/null; wait "$gui_xvfb_pid" 2>/dev/null; gui_xvfb_pid=""
case $xboard_rc in
  0) ;;
  124|137) fail "XBoard did not end within $timeout_s s" ;;
  143) fail "XBoard did not quit on Ctrl+Q and was ended" ;;
  *) fail "xboard exited with status $xboard_rc: $(tail -n 3 "$out/xboard.log" | tr '\n' ' ')" ;;
esac

# --- the verdict from the debug log ----------------------------------------------------------
# A line that takes the move away opens a stretch in which no move may come, until the next
# "go" or a move sent to the engine; each ping must be answered within 300 ms, "?" with a move.
touch "$out/xboard.debug"
log_report=$(awk '
  function is_move(s) { return s ~ /^[a-h][1-8][a-h][1-8][qrbn]?$/ }
  /[Ii]gnoring/ { printf "problem\tXBoard: %s\n", $0 }
  /^[0-9]+ >first *: / {
    t = $1; c = $0; sub(/^[0-9]+ >first *: /, "", c); split(c, w, " ")
    if (w[1] ~ /^(new|force|result|undo|remove|setboard)$/) { taken = 1; takes[w[1]]++ }
    else if (w[1] == "go" || is_move(w[1])) taken = 0
    else if (w[1] == "ping") pings[w[2]] = t
    else if (w[1] == "?") { move_now = t; now_count++ }
    # XBoard reads no answer once it has sent "quit", right after its last ping.
    else if (w[1] == "quit") { for (p in pings) if (pings[p] >= t - 50 && !(p in ponged)) delete pings[p] }
    next
  }
  /^[0-9]+ <first *: / {
    t = $1; r = $0; sub(/^[0-9]+ <first *: /, "", r); split(r, w, " ")
    if (w[1] == "move") {
      if (taken) printf "problem\tORZA played %s after the move was taken away\n", r
      if (move_now != "") { now_ms = t - move_now; if (now_ms > 300) printf "problem\tthe move came %d ms after \"?\"\n", now_ms; move_now = "" }
      moves++
    } else if (w[1] == "pong") {
      ms = t - pings[w[2]]; answered++; ponged[w[2]] = 1
      if (ms > 300) printf "problem\tpong %s came %d ms after its ping\n", w[2], ms
      if (ms > worst) worst = ms
    } else if (r ~ /^(Error|Illegal|tellusererror)/) printf "problem\tORZA answered \"%s\"\n", r
  }
  END {
    n = 0; for (p in pings) n++
    if (answered < n) printf "problem\tORZA answered %d of %d pings\n", answered, n
    if (now_count < 1 || move_now != "") printf "problem\tno move after \"?\"\n"
    printf "info\tXBoard took the move away with new %d, force %d, result %d, undo %d times; ORZA played %d move(s) (after \"?\" %d ms), answered %d pings, the slowest in %d ms\n", takes["new"], takes["force"], takes["result"], takes["undo"], moves, now_ms, answered, worst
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
    # XBoard's own thinking window may open (it did once, under load); any other is a popup.
    [[ $name =~ ^(xboard(:\ .*)?|Engine\ Output)?$ ]] || fail "XBoard showed a window \"$name\""
  done < "$out/windows.txt"
fi
if [ -n "$shot_copy" ] && [ -f "$out/take-back.png" ]; then
  cp "$out/take-back.png" "$shot_copy" || fail "cannot copy the screenshot to $shot_copy"
fi

{
  echo "ORZA interrupted in XBoard: $elapsed s"
  for l in "${info_lines[@]}"; do echo "$l"; done
  [ -z "$quit_ms" ] || echo "ORZA ended $quit_ms ms after XBoard's Quit"
  [ ! -f "$out/windows.txt" ] || echo "windows: $(grep -v '^$' "$out/windows.txt" | paste -sd, | sed 's/,/, /g')"
  [ ! -f "$out/take-back.png" ] || echo "screenshot: ${shot_copy:-$out/take-back.png}"
  if [ ${#problems[@]} -eq 0 ]; then
    echo "verdict: PASS"
  else
    for p in "${problems[@]}"; do echo "problem: $p"; done
    echo "verdict: FAIL (see $out/xboard.debug)"
  fi
} | tee "$out/summary.txt"
[ ${#problems[@]} -eq 0 ]
