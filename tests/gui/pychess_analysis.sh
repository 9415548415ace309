#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# PyChess's analysis moved on by setboard, as an XBoard session with PyChess's own lines: PyChess
# (1.0.3, its CECP engine) starts an analyser with "xboard", "protover 2", "post", then "post",
# "analyze" for the position it shows, and for every new position "force", "setboard FEN",
# "post", "analyze" with no "exit" between; it stops an analysis with "exit" and then "setboard
# 8/8/8/8/8/8/8/8 w - - 0 1" (its way of stopping engines that ignore "exit"). The positions
# come from a game (1. e4 e5 2. Nf3 Nc6 3. Bb5), each with the other side to move, so that a
# line's first move tells its position. After each step a "ping" (answered at once during an
# analysis) marks where the engine has read it. It checks:
#   - after each new position's pong, every thinking line is of that position (its first move
#     starts on a square of the side to move there): no line of a position left behind, and a
#     repeated "analyze" restarts on the current position rather than stacking;
#   - each position got at least one line;
#   - after one "exit" (and its pong) no thinking line comes for ANALYSIS_END seconds.
#   tests/gui/pychess_analysis.sh [-e ENGINE] [-o DIR] [--step SEC]
# ENGINE defaults to build/orza of this checkout, SEC (default 1) is the analysis time a
# position; the log (engine_log.sh) and summary.txt go to DIR (default a new one under /tmp).
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
gui_name=pychess_analysis
# shellcheck source=tests/gui/lib.sh
source "$here/lib.sh"

engine="$repo/build/orza"
out=""
step=1
while [ $# -gt 0 ]; do
  case $1 in
    -e|--engine) need_arg "$@"; engine=$2; shift 2 ;;
    -o|--out) need_arg "$@"; out=$2; shift 2 ;;
    --step) need_arg "$@"; step=$2; shift 2 ;;
    -h|--help) usage ;;
    *) die "unknown option $1 (try --help)" ;;
  esac
done
[[ $step =~ ^[0-9]+(\.[0-9]+)?$ ]] || die "--step must be seconds"
[ -x "$engine" ] || die "no engine at $engine (build it, or give --engine)"
engine=$(realpath "$engine")
[ -n "$out" ] || out=$(mktemp -d /tmp/orza-pychess-analysis.XXXXXX)
mkdir -p "$out" || die "cannot create $out"
out=$(cd "$out" && pwd)
rm -f "$out/engine.log" "$out/engine.log.pid" "$out/marks.tsv" "$out/summary.txt"
analysis_end=1.5

problems=()
fail() { problems+=("$*"); }
log=$out/engine.log
mkfifo "$out/in.fifo" 2>/dev/null || { rm -f "$out/in.fifo"; mkfifo "$out/in.fifo"; }
(cd "$out" && exec "$here/engine_log.sh" "$log" "$engine" <"$out/in.fifo" >/dev/null 2>&1) &
engine_pid=$!
exec 3>"$out/in.fifo"
cleanup() { exec 3>&- 2>/dev/null; kill "$engine_pid" 2>/dev/null; rm -f "$out/in.fifo"; }
trap cleanup EXIT

send() { printf '%s\n' "$@" >&3; }
# await_pong N: until the engine has answered "ping N" (at most 5 s).
await_pong() {
  local i
  for ((i = 0; i < 100; i++)); do
    grep -q "^[0-9.]* < pong $1\$" "$log" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "no pong $1 within 5 s"
  return 1
}
pings=0
# mark FEN: a ping after the lines just sent; lines after its pong belong to FEN ("-" after exit).
mark() {
  pings=$((pings + 1))
  printf '%s\t%s\n' "$pings" "$1" >>"$out/marks.tsv"
  send "ping $pings"
  await_pong "$pings"
}

start="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
after_a6="r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4"
# Back through the game, as PyChess's Left key goes, each with the other side to move.
positions=(
  "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3"
  "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"
  "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"
  "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"
  "rnbqkbnr/pppp1ppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"
)
empty="setboard 8/8/8/8/8/8/8/8 w - - 0 1"

send xboard "protover 2"
for ((i = 0; i < 100; i++)); do grep -q 'done=1' "$log" 2>/dev/null && break; sleep 0.05; done
grep -q 'done=1' "$log" || fail "no feature done=1 within 5 s"
# PyChess's lines as its engine log has them when it opens a game (1. e4 e5 2. Nf3 Nc6 3. Bb5
# a6) with ORZA as its analyser: its answers to the features, the analysis started, then the
# game's moves into it; its timer's exit after three seconds; the position it shows.
send "accepted colors" "accepted myname" "accepted time" "accepted pause" "accepted variants" \
  "accepted ping" "rejected name" "rejected reuse" "accepted setboard" "rejected ics" "accepted done"
send new post post analyze force "setboard $start" e2e4 e7e5 g1f3 b8c6 f1b5 a7a6
mark "$after_a6"
sleep "$step"
send exit "$empty"
mark -
sleep 0.5
# Moved on with no exit between, as PyChess does when its timer has stopped the last analysis
# (or it believes so).
for fen in "${positions[@]}"; do
  send force "setboard $fen" post analyze
  mark "$fen"
  sleep "$step"
done
send exit
mark -
sleep "$analysis_end"
send "$empty" quit
exec 3>&-
gui_wait_gone "$engine_pid" 5 || fail "the engine did not end on quit"

report=$(awk -F'\t' '
  # The square (0..63, a1 = 0) that a coordinate move starts on.
  function from(m) { return (index("abcdefgh", substr(m, 1, 1)) - 1) + 8 * (substr(m, 2, 1) - 1) }
  # Whether MOVE starts on a piece of the side to move in FEN.
  function fits(fen, move,   f, r, c, i, ch, rows, sq, piece) {
    split(fen, f, " "); split(f[1], rows, "/")
    sq = from(move); piece = ""
    for (r = 1; r <= 8; r++) {
      c = 0
      for (i = 1; i <= length(rows[r]); i++) {
        ch = substr(rows[r], i, 1)
        if (ch ~ /[1-8]/) c += ch
        else { if ((8 - r) * 8 + c == sq) piece = ch; c++ }
      }
    }
    return piece != "" && ((f[2] == "w") == (piece ~ /[A-Z]/))
  }
  FILENAME ~ /marks.tsv$/ { fen[$1] = $2; next }
  / < tellusererror / { usererrors++ }
  {
    t = $0; sub(/^[0-9.]+ /, "", t)
    if (t ~ /^> setboard / && at != "") sent = 1
    if (t !~ /^< /) next
    t = substr(t, 3)
    if (t ~ /^pong [0-9]+$/) { at = substr(t, 6); sent = 0; switched = 0; if (fen[at] != "-") lines[at] = 0; next }
    if (at == "" || t !~ /^-?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ [a-h][1-8]/) next
    split(t, w, " ")
    if (fen[at] == "-") {
      if (sent && fits(fen[at + 1], w[5])) next
      after_exit++
      if (after_exit == 1) first_after = t
      next
    }
    # Before the next position was sent, a line is of this one; after, of this one until the
    # first line of the next, then of the next only.
    if (sent && (at + 1) in fen && fen[at + 1] != "-" && fits(fen[at + 1], w[5])) { switched = 1; next }
    if (!switched && fits(fen[at], w[5])) { lines[at]++; next }
    stale++
    if (stale <= 3) print "problem\ta line of another position after the pong of ping " at " (" fen[at] "): " t
  }
  END {
    for (n in fen) if (fen[n] != "-" && !(n in lines)) print "problem\tno pong for ping " n
    for (n in lines) if (lines[n] == 0) print "problem\tno thinking line for " fen[n]
    if (after_exit) print "problem\t" after_exit " thinking lines after an exit, the first: " first_after
    if (stale > 3) print "problem\t" stale " lines of other positions in all"
    # PyChess shows each of these as a dialog, "The engine ORZA reports an error".
    if (usererrors) print "info\t" usererrors " tellusererror answers (to PyChess'"'"'s empty setboard after exit; PyChess pops each up as an error)"
    k = 0; total = 0
    for (n in lines) { k++; total += lines[n] }
    print "summary\t" k " positions moved on by force, setboard, post, analyze; " total " lines after the pongs, each of its position; none after exit"
  }' "$out/marks.tsv" "$log")
gui_take_report "$report"
gui_verdict "$out" "PyChess's analysis pattern (setboard, analyze, no exit between): $((${#positions[@]} + 1)) positions, $step s each" \
  "${gui_summary:-no summary}" "${problems[0]:-}" "log: $log"
