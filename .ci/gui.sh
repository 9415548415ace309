#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The GUI step of continuous integration: a 2-game XBoard match with ORZA speaking XBoard and
# one with ORZA as a UCI engine behind PolyGlot, both against Fairy-Max at 40 moves in 15
# seconds, and a third at one second a move, in which ORZA's mean think must reach 70 % of the
# second and no move may take longer; beside them ORZA in XBoard's Analysis Mode, driven by
# XBoard's keys (tests/gui/analysis_mode.sh, half a minute), ORZA's thinking interrupted by
# New Game, Edit Game, a take-back and Quit (tests/gui/interruptions.sh, a quarter of a minute)
# and ORZA as a UCI engine analysing with MultiPV 3 (tests/gui/uci_multipv.sh, twenty seconds);
# eboard's game start (tests/gui/eboard_game.sh: "hard" and the rest answered by protocol lines
# only, the game played; a few seconds) and PyChess's analysis moved on by setboard with no
# exit between (tests/gui/pychess_analysis.sh, the lines of PyChess's engine log sent to ORZA
# directly; ten seconds);
# each on its own virtual display,
# after the games through the node-uci library; then one game of the installed Debian package,
# chosen from XBoard's engine list.
#   .ci/gui.sh [ENGINE]      (default build/orza)
# Installs what it needs from Debian and npm (as root, as CI runs).
#
# Beside them, checks in Scid and GNOME Chess, each switched by a variable (default "on"): "on"
# runs it and fails the step when it fails, "report" runs it and only prints its summary, "off"
# leaves it out.
#   ORZA_GUI_SCID_ANALYSIS  tests/gui/scid_analysis.sh: Scid's XBoard and UCI analysis through a
#                           game from the book, no stale line; about 40 s
#   ORZA_GUI_SCID_MULTIPV   tests/gui/scid_multipv.sh: three lines in Scid (MultiPV); about 15 s
#   ORZA_GUI_SCID_FEN_BOOK  tests/gui/scid_fen_book.sh: Scid's serious game, every position sent
#                           as a FEN, answered from ORZA's book; about 15 s
#   ORZA_GUI_GNOME_CHESS    tests/gui/gnome_chess_book.sh: GNOME Chess plays the installed
#                           package from its book (the installed book read from anywhere),
#                           after the installed match; about 15 s
set -u
cd "$(dirname "$0")/.." || exit 1
engine=${1:-build/orza}
out=$(dirname "$engine")/gui-ci
rm -rf "$out"
mkdir -p "$out"
scid_analysis=${ORZA_GUI_SCID_ANALYSIS:-on}
scid_multipv=${ORZA_GUI_SCID_MULTIPV:-on}
scid_fen_book=${ORZA_GUI_SCID_FEN_BOOK:-on}
gnome_chess=${ORZA_GUI_GNOME_CHESS:-on}
for switch in "$scid_analysis" "$scid_multipv" "$scid_fen_book" "$gnome_chess"; do
  [[ $switch =~ ^(on|report|off)$ ]] || { echo "gui step: a switch must be on, report or off, not \"$switch\""; exit 1; }
done

packages=(xboard xvfb xauth fairymax polyglot xdotool xclip x11-apps imagemagick eboard)
[ "$scid_analysis$scid_multipv$scid_fen_book" = offoffoff ] || packages+=(scid tk)
[ "$gnome_chess" = off ] || packages+=(gnome-chess)
command -v npm >/dev/null || packages+=(nodejs npm)
echo "installing ${packages[*]}"
tools/apt_install.sh "${packages[@]}" || { echo "gui step: could not install ${packages[*]}"; exit 1; }

status=0
(cd tests/uci_client && npm ci --no-audit --no-fund --loglevel=error) >"$out/npm.log" 2>&1 ||
  { cat "$out/npm.log"; echo "gui step: npm ci failed"; status=1; }
if [ $status = 0 ]; then
  node tests/uci_client/play_game.js "$engine" || status=1
  # The same games with the modern search on its table.
  node tests/uci_client/play_game.js "$engine" --option Hash=16 || status=1
  # And on two threads (node-limited searches are then not reproducible: no nodes game).
  node tests/uci_client/play_game.js "$engine" --games clock,ponder,multipv --option Hash=16 \
    --option Threads=2 || status=1
fi

# Games end by the rules or, after 100 moves, by XBoard's draw adjudication, so that each match
# stays within about three minutes however the games go.
common=(-e "$engine" -g 2 --tc 0:15 --mps 40 --draw-after 100 --timeout 330)
tests/gui/gui_match.sh "${common[@]}" -p xboard -o "$out/xboard" >"$out/xboard.txt" 2>&1 &
xboard_pid=$!
tests/gui/gui_match.sh "${common[@]}" -p uci -o "$out/uci" >"$out/uci.txt" 2>&1 &
uci_pid=$!
# One second a move, drawn after 60 moves: at most about two and a half minutes.
tests/gui/gui_match.sh -e "$engine" -g 2 --st 1 --draw-after 60 --timeout 330 -p xboard \
  -o "$out/fixed" >"$out/fixed.txt" 2>&1 &
fixed_pid=$!
tests/gui/analysis_mode.sh -e "$engine" -o "$out/analysis" >"$out/analysis.txt" 2>&1 &
analysis_pid=$!
# A switched check: its status counts only when it is on; "report" prints its last line.
switched_pids=()
switched() {
  local switch=$1 name=$2
  shift 2
  [ "$switch" = off ] && return 0
  "$@" -o "$out/$name" >"$out/$name.txt" 2>&1 &
  switched_pids+=("$!:$switch:$name")
}
finish_switched() {
  local entry pid switch name
  for entry in "${switched_pids[@]}"; do
    IFS=: read -r pid switch name <<<"$entry"
    if wait "$pid"; then :; elif [ "$switch" = on ]; then status=1; fi
    if [ "$switch" = on ]; then cat "$out/$name.txt"; else echo "(report only) $(tail -n 1 "$out/$name.txt")"; fi
  done
  switched_pids=()
}
switched "$scid_analysis" scid-analysis tests/gui/scid_analysis.sh -e "$engine"
switched "$scid_multipv" scid-multipv tests/gui/scid_multipv.sh -e "$engine"
switched "$scid_fen_book" scid-fen-book tests/gui/scid_fen_book.sh -e "$engine"
tests/gui/eboard_game.sh -e "$engine" -o "$out/eboard" >"$out/eboard.txt" 2>&1 &
eboard_pid=$!
tests/gui/pychess_analysis.sh -e "$engine" -o "$out/pychess" >"$out/pychess.txt" 2>&1 &
pychess_pid=$!
tests/gui/interruptions.sh -e "$engine" -o "$out/interruptions" >"$out/interruptions.txt" 2>&1 &
interruptions_pid=$!
tests/gui/uci_multipv.sh -e "$engine" -o "$out/multipv" >"$out/multipv.txt" 2>&1 &
multipv_pid=$!
wait "$xboard_pid" || status=1
wait "$uci_pid" || status=1
wait "$fixed_pid" || status=1
wait "$analysis_pid" || status=1
wait "$interruptions_pid" || status=1
wait "$multipv_pid" || status=1
wait "$eboard_pid" || status=1
wait "$pychess_pid" || status=1
cat "$out/xboard.txt" "$out/uci.txt" "$out/fixed.txt" "$out/analysis.txt" "$out/interruptions.txt" "$out/multipv.txt" \
  "$out/eboard.txt" "$out/pychess.txt"
finish_switched

# The Debian package, installed: XBoard adds ORZA to its engine list, starts it from there in
# the data folder, and ORZA opens from its book.
tests/gui/installed_match.sh --build "$(dirname "$engine")" -o "$out/installed" >"$out/installed.txt" 2>&1 ||
  status=1
cat "$out/installed.txt"
# GNOME Chess with the installed package (after the installed match: both hold dpkg's lock).
switched "$gnome_chess" gnome-chess tests/gui/gnome_chess_book.sh --build "$(dirname "$engine")"
finish_switched
[ $status = 0 ] && echo "gui step: PASS" || echo "gui step: FAIL (logs in $out)"
exit $status
