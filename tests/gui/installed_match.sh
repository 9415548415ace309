#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed engine in XBoard, as a user meets it: builds the Debian package, installs it
# with dpkg -i, lets XBoard add ORZA to its engine list from the package's engine-list file (a
# first XBoard run with a fresh settings file), then plays a match against Fairy-Max with ORZA
# chosen from that list (-fe), and removes the package again with dpkg -r.
#
#   tests/gui/installed_match.sh [options]
#     -b, --build DIR    the configured and built build folder whose package is made (default:
#                        build of this checkout)
#         --deb FILE     install this package instead of making one
#     -g, --games N      games (default 1); ORZA has White in game 1, colours alternate
#         --tc MIN[:SEC] time per session (default 0:15, with 40 moves a session)
#     -o, --out DIR      where the package, XBoard's settings file and the match go (default: a
#                        new directory under /tmp)
#
# Checks that XBoard's list entry is the command and working folder of the engine-list file,
# that XBoard started ORZA with that command in that folder, that ORZA's first move of every
# game came from the installed book wherever the book goes on (a book line continues the game
# with it, and ORZA answered without searching; as White it always does), and everything that tests/gui/gui_match.sh checks about how the games ended.
# Needs root (dpkg); refuses to run while an orza package is installed. Exit status 0 when all
# holds, 1 when something failed, 2 for bad options or a missing tool.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build="$repo/build"
deb=""
games=1
tc=0:15
out=""

gui_name=installed_match
# shellcheck source=lib.sh
source "$here/lib.sh"
while [ $# -gt 0 ]; do
  case $1 in
    -b|--build) need_arg "$@"; build=$2; shift 2 ;;
    --deb) need_arg "$@"; deb=$2; shift 2 ;;
    -g|--games) need_arg "$@"; games=$2; shift 2 ;;
    --tc) need_arg "$@"; tc=$2; shift 2 ;;
    -o|--out) need_arg "$@"; out=$2; shift 2 ;;
    -h|--help) usage ;;
    *) die "unknown option $1 (try --help)" ;;
  esac
done
[[ $games =~ ^[1-9][0-9]*$ ]] || die "--games must be a positive number"
[ -z "$deb" ] && { build=$(realpath "$build" 2>/dev/null) || die "no build folder $build"; }
[ "$(id -u)" = 0 ] || die "needs root: the package is installed with dpkg -i"
for tool in dpkg dpkg-deb flock; do command -v $tool >/dev/null || die "$tool is not installed"; done

if [ -z "$out" ]; then out=$(mktemp -d /tmp/orza-installed-match.XXXXXX); fi
mkdir -p "$out" || die "cannot create $out"
out=$(cd "$out" && pwd)
rm -rf "$out/package" "$out/register" "$out/match" "$out/xboardrc"
mkdir -p "$out/package" "$out/register/opponent"

# --- tools, as tests/gui/gui_match.sh installs them ----------------------------------------------
export PATH="/usr/games:$PATH"
missing=()
command -v xboard >/dev/null || missing+=(xboard)
command -v Xvfb >/dev/null || missing+=(xvfb xauth)
command -v fairymax >/dev/null || missing+=(fairymax)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installed_match: installing ${missing[*]}"
  "$repo/tools/apt_install.sh" "${missing[@]}" || die "could not install ${missing[*]}"
fi

# --- the package -----------------------------------------------------------------------------
if [ -z "$deb" ]; then
  command -v cpack >/dev/null || die "cpack is not installed"
  [ -f "$build/CPackConfig.cmake" ] || die "no CPackConfig.cmake in $build (configure and build it first)"
  (cd "$build" && cpack -G DEB -B "$out/package" --config "$build/CPackConfig.cmake") >"$out/package/cpack.log" 2>&1 ||
    { cat "$out/package/cpack.log" >&2; echo "installed_match: cpack failed"; exit 1; }
  deb=$(ls "$out"/package/orza_*.deb | head -n 1)
fi
[ -f "$deb" ] || die "no package at $deb"
deb=$(realpath "$deb")

# The package stays installed only while this script runs; other users of dpkg -i/-r in the
# project's tests wait for the same lock.
exec 9>/tmp/orza-dpkg.lock
flock 9
if dpkg-query -W -f='${db:Status-Status}' orza 2>/dev/null | grep -qv '^not-installed$'; then
  die "an orza package is installed already: remove it first (dpkg -r orza)"
fi
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
  DEBIAN_FRONTEND=noninteractive dpkg -r orza >"$out/dpkg-r.log" 2>&1 ||
    { cat "$out/dpkg-r.log"; echo "installed_match: dpkg -r orza failed"; }
}
trap cleanup EXIT
trap 'exit 1' INT TERM
DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$out/dpkg-i.log" 2>&1 ||
  { cat "$out/dpkg-i.log"; echo "installed_match: dpkg -i failed"; exit 1; }
echo "installed_match: installed $(basename "$deb")"

# What XBoard makes of the engine-list file: "cd FOLDER;COMMAND" on its second line.
eng=$(dpkg-query -L orza | grep '/games/plugins/xboard/[^/]*\.eng$' | head -n 1)
[ -n "$eng" ] || { echo "installed_match: the package has no XBoard engine-list file"; exit 1; }
launch=$(sed -n 2p "$eng")
[[ $launch =~ ^cd\ ([^\;]+)\;(.+)$ ]] || { echo "installed_match: $eng: no \"cd FOLDER;COMMAND\" line"; exit 1; }
folder=${BASH_REMATCH[1]}
command=${BASH_REMATCH[2]}
entry="$command -fd $folder"
book="$folder/book.txt"
[ -f "$book" ] || { echo "installed_match: no book at $book"; exit 1; }

# --- XBoard adds the engine to its list ------------------------------------------------------
# A fresh settings file: XBoard reads every engine-list file newer than it, adds the engines to
# its list and saves the list when it exits, here after a one-move game between two Fairy-Maxes.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/register/display" >"$out/register/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$out/register/display" ] && break; sleep 0.1; done
[ -s "$out/register/display" ] || { cat "$out/register/xvfb.log"; echo "installed_match: Xvfb did not start"; exit 1; }
fairymax="$here/fairymax.sh"
DISPLAY=":$(head -n 1 "$out/register/display")" timeout -k 10 60 xboard \
  -settingsFile "$out/xboardrc" -saveSettingsFile "$out/xboardrc" -saveSettingsOnExit true \
  -fcp "$fairymax" -fd "$out/register/opponent" -scp "$fairymax" -sd "$out/register/opponent" \
  -mg 1 -st 0:01 -adjudicateDrawMoves 1 -xexit -xanimate -soundProgram "" \
  >"$out/register/xboard.log" 2>&1
rc=$?
kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""
[ $rc = 0 ] || { cat "$out/register/xboard.log"; echo "installed_match: XBoard's first run failed ($rc)"; exit 1; }
listed=$(awk '/^-firstChessProgramNames \{/ { on = 1; sub(/^-firstChessProgramNames \{/, "") }
              on && /^\}/ { on = 0 } on' "$out/xboardrc")
if ! grep -qxF "$entry" <<< "$listed"; then
  echo "installed_match: XBoard's engine list has no line \"$entry\"; it holds:"
  echo "$listed"
  exit 1
fi
echo "installed_match: XBoard listed \"$entry\""

# --- the match, ORZA chosen from the list ----------------------------------------------------
# Without a nickname XBoard names the entry after the command's file name.
name=$(basename "${command%% *}")
"$repo/tests/gui/gui_match.sh" --from-list "$name" --settings "$out/xboardrc" -g "$games" \
  --tc "$tc" --mps 40 --draw-after 100 -o "$out/match"
status=$?

debug="$out/match/xboard.debug"
problems=()
# XBoard's debug log names the folder and command of each engine it starts.
started=$(grep -a -m 1 'StartChildProcess' "$debug" 2>/dev/null)
[ "$started" = "StartChildProcess (dir=\"$folder\") $command" ] ||
  problems+=("ORZA was not started as the list says (cd $folder; $command): ${started:-no engine started}")

# Each game (from "new"): the moves so far, from XBoard (">first : e2e4") and from ORZA
# ("<first : move e7e5"); ORZA's first move must continue a book line, with no thinking line
# between the last command and the move.
awk -v book="$book" '
  BEGIN { while ((getline line < book) > 0) lines[++n] = line }
  function in_book(moves,   i) {
    for (i = 1; i <= n; i++) if (lines[i] == moves || index(lines[i], moves " ") == 1) return 1
    return 0
  }
  # Whether some line goes on after moves (from the initial position, every line does).
  function continues(moves,   i) {
    for (i = 1; i <= n; i++) if (moves == "" ? lines[i] != "" : index(lines[i], moves " ") == 1) return 1
    return 0
  }
  / >first *: new$/ { played = ""; first_seen = 0 }
  / >first *: [a-h][1-8][a-h][1-8][qrbn]?$/ {
    m = $0; sub(/^.* >first *: /, "", m); played = played (played == "" ? "" : " ") m }
  / >first *: / { thought = 0; next }
  / <first *: [0-9]+ -?[0-9]+ [0-9]+ [0-9]+/ { thought = 1; next }
  / <first *: move / {
    m = $0; sub(/^.* <first *: move /, "", m)
    line = played (played == "" ? "" : " ") m
    if (!first_seen) {
      first_seen = 1
      game++
      if (!continues(played)) printf "book: game %d: the book has no move after \"%s\"; ORZA searched %s\n", game, played, m
      else if (!in_book(line)) printf "game %d: ORZA opened with %s, no book move after \"%s\"\n", game, m, played
      else if (thought) printf "game %d: ORZA searched before its book move %s\n", game, m
      else printf "book: game %d: ORZA played %s from the book after \"%s\"\n", game, m, played
    }
    played = line
  }' "$debug" >"$out/book.txt" 2>/dev/null
cat "$out/book.txt"
while IFS= read -r l; do [[ -z $l || $l == book:* ]] || problems+=("$l"); done <"$out/book.txt"
[ "$(grep -c '^book: ' "$out/book.txt")" -ge "$games" ] || problems+=("not every game has a book move by ORZA")

for p in "${problems[@]}"; do echo "problem: $p"; done
if [ $status = 0 ] && [ ${#problems[@]} = 0 ]; then
  echo "installed match: PASS"
  exit 0
fi
echo "installed match: FAIL (see $out)"
exit 1
