#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ORZA's book in a Scid game, where every position reaches the engine as a FEN: Scid's serious
# game (Tools, Serious game) sends "position fen FEN" of its board before every "go", never the
# moves. ORZA plays White (the upper side of the turned board) at a second a move, with Scid's
# own book off, from the current position: the initial position, as a FEN. Black's moves are
# entered on Scid's board as a person's moves are (addMoveUCI, what a drag or click on the
# board calls); each is a move of ORZA's book after the moves so far, asked of the engine by
# moves ("position startpos moves ..."), so that the game stays in the book's lines; the game
# ends after MOVES answers of ORZA's or where the book has no reply for Black. It checks:
#   - Scid sent every position as "position fen", the first the initial position;
#   - each of ORZA's answers came from its book ("info string book move" before its bestmove)
#     exactly when the engine answers the same position from its book when it is sent by moves
#     from the start (the first, the initial position as a FEN; the later ones, positions of
#     its book's lines set up from a FEN, found by position); at least one did;
#   - Scid played each answer on its board.
#   tests/gui/scid_fen_book.sh [-e ENGINE] [-o DIR] [--moves N] [--screenshot FILE]
# ENGINE defaults to build/orza; MOVES (default 3) the answers wanted; DIR (default a new one
# under /tmp) gets the engine's log, the screenshots (shots/) and summary.txt; FILE a reduced
# copy of the last screenshot. Exit status 0 when all holds, 1 otherwise, 2 for bad options or
# a missing tool. About 15 s.
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
gui_name=scid_fen_book
# shellcheck source=tests/gui/lib.sh
source "$here/lib.sh"

engine="$repo/build/orza"
book="$repo/book.txt"
out=""
shot_copy=""
moves=3
while [ $# -gt 0 ]; do
  case $1 in
    -e|--engine) need_arg "$@"; engine=$2; shift 2 ;;
    -o|--out) need_arg "$@"; out=$2; shift 2 ;;
    --moves) need_arg "$@"; moves=$2; shift 2 ;;
    --screenshot) need_arg "$@"; shot_copy=$(realpath -m "$2"); shift 2 ;;
    -h|--help) usage ;;
    *) die "unknown option $1 (try --help)" ;;
  esac
done
[[ $moves =~ ^[1-9]$ ]] || die "--moves must be 1 to 9"
[ -x "$engine" ] || die "no engine at $engine (build it, or give --engine)"
engine=$(realpath "$engine")
gui_need scid:scid wish:tk Xvfb:xvfb xauth:xauth xdotool:xdotool import:imagemagick || exit 2
[ -n "$out" ] || out=$(mktemp -d /tmp/orza-scid-fen-book.XXXXXX)
mkdir -p "$out" || die "cannot create $out"
out=$(cd "$out" && pwd)
rm -rf "${out:?}/home" "${out:?}/engine" "${out:?}/shots"
rm -f "$out/uci.log" "$out/uci.log.pid" "$out/summary.txt" "$out/expected.txt"
mkdir -p "$out/home" "$out/engine" "$out/shots"
: >"$out/expected.txt"
cp "$book" "$out/engine/book.txt"
log=$out/uci.log
printf '[Event "?"]\n[Site "?"]\n[Date "????.??.??"]\n[Round "-"]\n[White "?"]\n[Black "?"]\n[Result "*"]\n\n*\n' >"$out/game.pgn"

problems=()
fail() { problems+=("$*"); }
cleanup() {
  [ -z "$scid_pid" ] || kill "$scid_pid" 2>/dev/null
  gui_end_pids "$log.pid"
  [ -z "$gui_xvfb_pid" ] || kill "$gui_xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The answers so far: bestmove lines in the engine's log.
answers() {
  local n
  n=$(grep -c '^[0-9.]* < bestmove ' "$log" 2>/dev/null)
  echo "${n:-0}"
}
await_answers() {
  local i
  for ((i = 0; i < 150; i++)); do [ "$(answers)" -ge "$1" ] && return 0; sleep 0.1; done
  return 1
}
# ORZA's book move after MOVES (from the initial position), asked by moves; nothing when its
# book has none there.
book_reply() {
  (cd "$out/engine" && printf 'uci\nposition startpos%s\ngo movetime 200\n' "${1:+ moves $1}" | timeout 10 "$engine") |
    awk '/^info string book move/ { book = 1 } /^bestmove / { if (book) print $2; exit }'
}

gui_display "$out" 1600x1000 || exit 2
echo "$gui_name: Scid on display $DISPLAY; output in $out"
scid_setup "$out/home"
scid_engine "$out/home" "ORZA" 1 "$log" "$engine" "$out/engine"
played=""
run_game() {
  local i reply bestmove
  scid_start "$out/home" "$out/game.pgn" "$out/scid.log" >"$out/start.txt" ||
    { fail "Scid did not start: $(cat "$out/start.txt") (see $out/scid.log)"; return; }
  # The engine plays the upper side: White, on the turned board.
  scid_tcl '::board::flip .main.board; ::sergame::config; update; set ok 1' >/dev/null ||
    { fail "Scid's serious game dialog did not open"; return; }
  scid_tcl 'set ::sergame::useBook 0; set ::sergame::startFromCurrent 1; set ::sergame::ponder 0
    set ::sergame::timeMode movetime; .configSerGameWin.ftime.movetime.value set 1
    set lb .configSerGameWin.fengines.fEnginesList.lbEngines
    $lb selection set [lindex [$lb children {}] 0]; update; set ok 1' >/dev/null ||
    { fail "could not set up the serious game dialog"; return; }
  sleep 0.5
  gui_shot "$out/shots/01-dialog.png" 1600x1000+0+0
  scid_tcl 'after 10 {.configSerGameWin.fbuttons.close invoke}; set ok 1' >/dev/null
  for ((i = 1; i <= moves; i++)); do
    await_answers "$i" || { fail "ORZA gave no answer $i within 15 s"; return; }
    # What the answer should be: from the book or not, as for the same moves from the start.
    if [ -n "$(book_reply "${played# }")" ]; then echo book; else echo search; fi >>"$out/expected.txt"
    bestmove=$(grep '^[0-9.]* < bestmove ' "$log" | sed -n "${i}p" | awk '{ print $4 }')
    played="$played $bestmove"
    sleep 1.5
    [ "$i" -lt "$moves" ] || break
    reply=$(book_reply "${played# }")
    [ -n "$reply" ] || break
    scid_tcl "addMoveUCI $reply; set ok 1" >/dev/null || { fail "Scid did not take the move $reply"; return; }
    played="$played $reply"
  done
  gui_shot "$out/shots/02-game.png" 1600x1000+0+0
  scid_tcl 'sc_game moves coord' >"$out/scid-moves.txt" 2>/dev/null
  scid_tcl '::sergame::abortGame; set ok 1' >/dev/null
}
run_game
# File, Exit; Scid asks whether to leave the game unsaved: Return answers its default, yes.
if [ -n "$scid_pid" ] && kill -0 "$scid_pid" 2>/dev/null; then
  scid_exit 2 || { xdotool key Return; gui_wait_gone "$scid_pid" 10; } ||
    { fail "Scid did not end after File, Exit"; kill "$scid_pid" 2>/dev/null; }
fi
scid_pid=""
gui_end_pids "$log.pid"
kill "$gui_xvfb_pid" 2>/dev/null
gui_xvfb_pid=""

report=$(awk '
  FILENAME ~ /expected.txt$/ { expected[++want] = $1; next }
  { t = $0; sub(/^[0-9.]+ /, "", t) }
  t ~ /^> position / {
    positions++
    if (t !~ /^> position fen /) print "problem\tnot a FEN position: " substr(t, 3)
    if (positions == 1 && t !~ /^> position fen rnbqkbnr\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/RNBQKBNR w KQkq - 0 1/)
      print "problem\tthe first position is not the initial one: " substr(t, 3)
    last = substr(t, 16); next
  }
  t ~ /^> go / { book = 0; next }
  t ~ /^< info string book move/ { book = 1; next }
  t ~ /^< bestmove / {
    answers++
    if (answers > want) next
    split(t, w, " ")
    if (book) from_book++
    if (book && expected[answers] != "book")
      print "problem\tanswer " answers " (" w[3] ") from the book for position fen " last ", which the book has no move for by moves"
    if (!book && expected[answers] == "book")
      print "problem\tanswer " answers " (" w[3] ") not from the book, for position fen " last
  }
  END {
    if (answers < want) print "problem\tonly " answers + 0 " answers of " want
    if (!from_book) print "problem\tno answer from the book"
    print "summary\t" from_book + 0 " of " want + 0 " answers from the book as by moves, every position sent as a FEN (" positions + 0 " positions)"
  }' "$out/expected.txt" "$log" 2>/dev/null)
gui_take_report "$report"
# Scid's board holds the moves played.
[ -s "$out/scid-moves.txt" ] && { [ "$(tr -s ' \n' ' ' <"$out/scid-moves.txt" | sed 's/^ //; s/ $//')" = "${played# }" ] ||
  fail "Scid's game is \"$(tr '\n' ' ' <"$out/scid-moves.txt")\", not \"${played# }\""; }
[ -n "$shot_copy" ] && [ -f "$out/shots/02-game.png" ] &&
  { gui_small_copy "$out/shots/02-game.png" "$shot_copy" 560x680+0+0 80 || fail "cannot write $shot_copy"; }
gui_verdict "$out" "ORZA's book in Scid's serious game, every position a FEN" "${gui_summary:-no summary}" \
  "${problems[0]:-}" "moves:${played}" "screenshots: $out/shots${shot_copy:+, $shot_copy}"
