#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed engine in GNOME Chess, as a user meets it: builds the Debian package, installs
# it with dpkg -i, adds ORZA to GNOME Chess's engine list (/etc/gnome-chess/engines.conf, put
# back as it was at the end), and plays the first moves of a game on a virtual X display:
# GNOME Chess, started in an empty folder (it has no setting for an engine's working folder, so
# the engine starts in GNOME Chess's own), has ORZA play White; the replies for Black are
# clicked on the board, each from a line of the installed book that goes on after ORZA's moves
# (or a plain developing move when none does). Ctrl+Q quits, dpkg -r removes the package.
#
#   tests/gui/gnome_chess_book.sh [options]
#     -b, --build DIR    the configured and built build folder whose package is made (default:
#                        build of this checkout)
#         --deb FILE     install this package instead of making one
#     -p, --protocol P   uci (default) or cecp: how the engine-list entry has GNOME Chess talk to
#                        ORZA
#         --moves N      ORZA's moves to play and check (default 3)
#     -o, --out DIR      where the package, GNOME Chess's log (gnome-chess.log, with every line
#                        to and from the engine), the screenshot and summary.txt go (default: a
#                        new directory under /tmp)
#         --screenshot FILE  also copy the screenshot (the board after ORZA's last move) to
#                        FILE, e.g. doc/pictures/gui-gnome-chess.png
#
# Checks, from GNOME Chess's log, that GNOME Chess started the installed /usr/games/orza (in the
# empty folder), that ORZA did not print "Opening book missing.", and that each of its moves
# while the installed book (/usr/share/games/orza/book.txt) goes on after the game so far was
# answered from the book (UCI: "info string book move" and no search; CECP: no thinking line)
# and continues a line of it; also that every clicked reply reached the engine and ORZA moved
# within 20 s each time. Needs root (dpkg, /etc); refuses to run while an orza package is
# installed. Exit status 0 when all holds, 1 when something failed, 2 for bad options or a
# missing tool. The last line printed is the one-line summary. Takes about 15 s.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
gui_name=gnome_chess_book
# shellcheck source=tests/gui/lib.sh
source "$here/lib.sh"

build="$repo/build"
deb=""
protocol=uci
moves=3
out=""
shot_copy=""

while [ $# -gt 0 ]; do
  case $1 in
    -b|--build) need_arg "$@"; build=$2; shift 2 ;;
    --deb) need_arg "$@"; deb=$2; shift 2 ;;
    -p|--protocol) need_arg "$@"; protocol=$2; shift 2 ;;
    --moves) need_arg "$@"; moves=$2; shift 2 ;;
    -o|--out) need_arg "$@"; out=$2; shift 2 ;;
    --screenshot) need_arg "$@"; shot_copy=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -u/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    *) die "unknown option $1 (try --help)" ;;
  esac
done
[[ $protocol =~ ^(uci|cecp)$ ]] || die "--protocol must be uci or cecp"
[[ $moves =~ ^[1-9]$ ]] || die "--moves must be 1 to 9"
[ -z "$deb" ] && { build=$(realpath "$build" 2>/dev/null) || die "no build folder $build"; }
[ -z "$shot_copy" ] || shot_copy=$(realpath -m "$shot_copy")
[ "$(id -u)" = 0 ] || die "needs root: the package is installed with dpkg -i, the engine listed in /etc"
for tool in dpkg dpkg-deb flock; do command -v $tool >/dev/null || die "$tool is not installed"; done
gui_need gnome-chess:gnome-chess Xvfb:xvfb xauth:xauth xdotool:xdotool import:imagemagick || exit 2

if [ -z "$out" ]; then out=$(mktemp -d /tmp/orza-gnome-chess.XXXXXX); fi
mkdir -p "$out" || die "cannot create $out"
out=$(cd "$out" && pwd)
rm -rf "${out:?}/package" "${out:?}/home" "${out:?}/cwd"
rm -f "$out/gnome-chess.log" "$out/summary.txt" "$out/board.png" "$out/engine.pid"
mkdir -p "$out/package" "$out/home/.config/glib-2.0/settings" "$out/cwd"

if [ -z "$deb" ]; then
  deb=$(pkg_make "$build" "$out/package") || { echo "$gui_name: FAIL: no package"; exit 1; }
fi
[ -f "$deb" ] || die "no package at $deb"
deb=$(realpath "$deb")

conf=/etc/gnome-chess/engines.conf
gc_pid=""
installed=0
cleanup() {
  [ -z "$gc_pid" ] || kill -9 "$gc_pid" 2>/dev/null
  gui_end_pids "$out/engine.pid"
  [ -z "$gui_xvfb_pid" ] || kill "$gui_xvfb_pid" 2>/dev/null
  [ -f "$out/engines.conf.orig" ] && cp "$out/engines.conf.orig" "$conf"
  [ $installed = 0 ] || pkg_remove "$out/dpkg-r.log"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
pkg_install "$deb" "$out/dpkg-i.log"
case $? in
  0) installed=1 ;;
  2) exit 2 ;;
  *) echo "$gui_name: FAIL: dpkg -i"; exit 1 ;;
esac
echo "$gui_name: installed $(basename "$deb")"
installed_book=/usr/share/games/orza/book.txt
[ -f "$installed_book" ] || { echo "$gui_name: FAIL: the package has no $installed_book"; exit 1; }

# GNOME Chess finds the engine on the PATH by the entry's binary; the level decides the depth
# (CECP: its commands, "post" among them, so that a searched move shows its thinking lines).
[ -f "$conf" ] || die "no $conf (is gnome-chess installed?)"
cp "$conf" "$out/engines.conf.orig"
if [ "$protocol" = uci ]; then
  printf '\n[ORZA]\nprotocol=uci\nbinary=orza\nuci-go-option-easy-0=depth 1\nuci-go-option-normal-0=depth 4\n' >>"$conf"
else
  printf '\n[ORZA]\nprotocol=cecp\nbinary=orza\noption-easy-0=sd 1\noption-easy-1=post\noption-normal-0=sd 4\noption-normal-1=post\n' >>"$conf"
fi
# GNOME Chess's settings: ORZA as the opponent, the user Black, White at the bottom.
cat >"$out/home/.config/glib-2.0/settings/keyfile" <<'EOF'
[org/gnome/Chess]
opponent='ORZA'
play-as='black'
difficulty='normal'
board-side='white'
show-move-hints=false
EOF

gui_display "$out" 1024x768 || exit 2
echo "$gui_name: GNOME Chess on display $DISPLAY; output in $out"
began=$(date +%s)
problems=()

(cd "$out/cwd" && exec env HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" \
  XDG_DATA_HOME="$out/home/.local/share" XDG_CACHE_HOME="$out/home/.cache" \
  GSETTINGS_BACKEND=keyfile GSK_RENDERER=cairo GDK_BACKEND=x11 LANG=C.UTF-8 \
  G_MESSAGES_DEBUG=all NO_AT_BRIDGE=1 gnome-chess >"$out/gnome-chess.log" 2>&1) &
gc_pid=$!

log() { cat "$out/gnome-chess.log" 2>/dev/null; }
# ORZA's moves so far, from GNOME Chess's log.
engine_moves() { log | sed -n 's/.*Engine moves \([a-h][1-8][a-h][1-8][qrbn]\{0,1\}\).*/\1/p'; }
# Waits at most SEC seconds until ORZA has made N moves.
await_moves() {
  local n=$1 tenths=$(($2 * 10))
  while [ "$(engine_moves | wc -l)" -lt "$n" ]; do
    kill -0 "$gc_pid" 2>/dev/null || return 1
    [ $tenths -gt 0 ] || return 1
    sleep 0.1
    tenths=$((tenths - 1))
  done
}
# How often GNOME Chess has sent the engine a move of the user (UCI "position ... moves",
# CECP a bare move).
sent_moves() {
  log | grep -c -E "Writing line to engine: '(position startpos moves .*|[a-h][1-8][a-h][1-8][qrbn]?)'"
}

# The user's last move as GNOME Chess sent it.
last_sent() {
  log | sed -n "s/.*Writing line to engine: '\(position startpos moves .*\|[a-h][1-8][a-h][1-8][qrbn]\{0,1\}\)'.*/\1/p" |
    tail -n 1 | awk '{ print $NF }'
}

# The board: the square area inside the dark frame of the default theme.
board_x="" board_y="" square=""
find_board() {
  local shot=$out/find.png geometry fx fy fw
  gui_shot "$shot" || return 1
  geometry=$(convert "$shot" -fill white +opaque "#2E3436" -trim -format '%w %h %X %Y' info: 2>/dev/null) || return 1
  read -r fw _ fx fy <<<"$geometry"
  fx=${fx#+}; fy=${fy#+}
  [ "${fw:-0}" -ge 80 ] || return 1
  # The frame's width: its pixels along the row through its middle, from the left.
  local border
  border=$(convert "$shot" -crop "${fw}x1+${fx}+$((fy + fw / 2))" +repage txt:- 2>/dev/null |
    awk 'NR > 1 { if (index($0, "#2E3436") == 0) { split($1, a, ","); print a[1]; exit } }')
  [ -n "$border" ] || return 1
  square=$(((fw - 2 * border) / 8))
  board_x=$((fx + border))
  board_y=$((fy + border))
}
# Clicks a square (a1 to h8), White at the bottom.
click_square() {
  local file=$(( $(printf '%d' "'${1:0:1}") - 97 )) rank=${1:1:1}
  xdotool mousemove $((board_x + file * square + square / 2)) $((board_y + (8 - rank) * square + square / 2)) click 1
  sleep 0.3
}
# A reply for Black: the commonest next move of the installed book's lines that go on after the
# game so far, or else the first of some developing moves that GNOME Chess takes.
book_reply() {
  awk -v game="$1" 'index($0, game " ") == 1 { split(substr($0, length(game) + 2), m, " "); n[m[1]]++ }
    END { for (k in n) if (n[k] > best) { best = n[k]; move = k }; print move }' "$installed_book"
}

played=""
run_game() {
  local k reply before candidates c
  for _ in $(seq 150); do
    [ -n "$(xdotool search --onlyvisible --pid "$gc_pid" 2>/dev/null | head -n 1)" ] && break
    kill -0 "$gc_pid" 2>/dev/null || break
    sleep 0.2
  done
  await_moves 1 20 || { fail "ORZA made no first move within 20 s"; return; }
  sleep 0.5
  find_board || { fail "could not find GNOME Chess's board on the screen"; return; }
  for k in $(seq 2 "$moves"); do
    # The game so far: ORZA's moves and the replies, in turn.
    played=$(engine_moves | head -n $((k - 1)) | paste -d' ' - <(tr ' ' '\n' <<<"$replies") | paste -sd' ')
    played=${played% }
    reply=$(book_reply "$played")
    candidates="$reply g8f6 b8c6 e7e6 d7d6 g7g6 a7a6 h7h6"
    before=$(sent_moves)
    for c in $candidates; do
      click_square "${c:0:2}"
      click_square "${c:2:2}"
      # GNOME Chess shows the move, then passes it on to the engine.
      for _ in $(seq 30); do [ "$(sent_moves)" -gt "$before" ] && break; sleep 0.1; done
      [ "$(sent_moves)" -gt "$before" ] && break
    done
    [ "$(sent_moves)" -gt "$before" ] || { fail "GNOME Chess took none of the replies $candidates"; return; }
    replies="${replies:+$replies }$(last_sent)"
    await_moves "$k" 20 || { fail "ORZA made no move $k within 20 s"; return; }
  done
  sleep 1
  gui_shot "$out/board.png" 700x560+0+0 || fail "no screenshot"
}
replies=""
run_game

# The engine GNOME Chess started: program and working folder.
engine_pid=$(pgrep -P "$gc_pid" -x orza 2>/dev/null | head -n 1)
started_exe=""; started_cwd=""
if [ -n "$engine_pid" ]; then
  echo "$engine_pid $(gui_started "$engine_pid")" >"$out/engine.pid"
  started_exe=$(readlink "/proc/$engine_pid/exe" 2>/dev/null)
  started_cwd=$(readlink "/proc/$engine_pid/cwd" 2>/dev/null)
fi
# Ctrl+Q quits GNOME Chess (it keeps the unfinished game for next time).
xdotool key ctrl+q
gui_wait_gone "$gc_pid" 10 || { fail "GNOME Chess did not quit on Ctrl+Q"; kill -9 "$gc_pid" 2>/dev/null; }
wait "$gc_pid" 2>/dev/null
gc_pid=""
if [ -n "$engine_pid" ] && ! gui_wait_gone "$engine_pid" 3; then
  fail "ORZA did not end when GNOME Chess quit"
fi
kill "$gui_xvfb_pid" 2>/dev/null; wait "$gui_xvfb_pid" 2>/dev/null; gui_xvfb_pid=""
elapsed=$(($(date +%s) - began))

# --- the verdict from GNOME Chess's log ------------------------------------------------------
[ "$started_exe" = /usr/games/orza ] || fail "GNOME Chess did not run the installed /usr/games/orza (it ran ${started_exe:-nothing})"
[ -z "$started_cwd" ] || [ "$started_cwd" = "$out/cwd" ] || fail "ORZA started in $started_cwd, not in GNOME Chess's folder $out/cwd"
report=$(awk -v book="$installed_book" -v protocol="$protocol" -v want="$moves" '
  BEGIN {
    while ((getline line < book) > 0) {
      n = split(line, m, " "); p = ""
      for (i = 1; i <= n; i++) { goes_on[p] = 1; p = (i == 1) ? m[i] : p " " m[i]; prefix[p] = 1 }
    }
  }
  /Read from engine: / {
    text = $0; sub(/.*Read from engine: '\''/, "", text); sub(/'\''$/, "", text)
    if (text == "Opening book missing.") missing = 1
    if (text == "info string book move") book_answer = 1
    if (text ~ /^info depth / || text ~ /^[0-9]+ -?[0-9]+ [0-9]+ [0-9]+/) searched = 1
  }
  /Writing line to engine: / {
    text = $0; sub(/.*Writing line to engine: '\''/, "", text); sub(/'\''$/, "", text)
    if (text ~ /^go( |$)/ || text ~ /^[a-h][1-8][a-h][1-8][qrbn]?$/ || text == "go") { book_answer = 0; searched = 0 }
    if (text ~ /^[a-h][1-8][a-h][1-8][qrbn]?$/) game = game (game == "" ? "" : " ") text
    if (text ~ /^position startpos moves /) { game = text; sub(/^position startpos moves /, "", game) }
    if (text == "position startpos") game = ""
  }
  /Engine moves / {
    mv = $0; sub(/.*Engine moves /, "", mv); sub(/[^a-h1-8qrbn].*$/, "", mv)
    k++
    after = (game == "") ? mv : game " " mv
    from_book = (protocol == "uci") ? (book_answer && !searched) : !searched
    if (!(game in goes_on)) note = "the book has no line after this"
    else if (from_book && (after in prefix)) { note = "from the book"; ok++ }
    else if (from_book) note = "answered without a search but no book line continues with it"
    else note = "searched though the book goes on"
    if (game in goes_on) asked++
    printf "move\t%d\t%s\t%s\n", k, mv, note
    list = list (list == "" ? "" : ", ") mv " (" note ")"
    game = after
  }
  END {
    printf "missing\t%d\n", missing
    printf "asked\t%d\t%d\n", asked, ok
    printf "list\t%s\n", list
  }' "$out/gnome-chess.log")
missing=$(sed -n 's/^missing\t//p' <<<"$report")
read -r asked from_book < <(sed -n 's/^asked\t//p' <<<"$report" | tr '\t' ' ')
list=$(sed -n 's/^list\t//p' <<<"$report")
made=$(grep -c '^move' <<<"$report")
[ "$made" -ge "$moves" ] || fail "ORZA made $made of $moves moves"
[ "$missing" = 1 ] && fail "the installed engine found no book: it printed \"Opening book missing.\""
[ "${asked:-0}" -gt 0 ] || fail "no ORZA move came while the installed book went on"
[ "${from_book:-0}" = "${asked:-0}" ] || fail "ORZA answered $from_book of the $asked moves the installed book goes on for from it"
if [ -n "$shot_copy" ] && [ -f "$out/board.png" ]; then
  gui_small_copy "$out/board.png" "$shot_copy" "" 70 || fail "cannot write $shot_copy"
fi

shot_line=()
[ ! -f "$out/board.png" ] || shot_line=("screenshot: ${shot_copy:-$out/board.png}")
gui_verdict "$out" "The installed ORZA in GNOME Chess ($protocol): $elapsed s" \
  "ORZA found the installed book and played its first $moves moves from it" \
  "$(printf '%s; ' "${problems[@]}" | sed 's/; $//')" \
  "engine: ${started_exe:-?} started in ${started_cwd:-?}" \
  "ORZA's moves: $list; Black's replies: ${replies:-none}" "${shot_line[@]}"
