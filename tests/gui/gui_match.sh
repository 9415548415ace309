#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plays a match in XBoard (match mode, on a virtual X display) between ORZA and Fairy-Max, then
# checks how every game ended and what ORZA answered to the GUI.
#
#   tests/gui/gui_match.sh [options]
#     -e, --engine PATH     ORZA binary (default: build/orza of this checkout)
#     -p, --protocol P      xboard (ORZA speaks XBoard itself) or uci (through PolyGlot, XBoard's
#                           -fUCI); default xboard
#     -g, --games N         games (default 4); colours alternate, ORZA has White in game 1
#         --tc MIN[:SEC]    time per session in XBoard's form (default 1 = one minute)
#         --mps N           moves per session (default 40)
#         --inc SEC         increment per move instead of sessions (e.g. 2 or 0.1)
#         --st SEC          fixed time a move instead of a clock (e.g. --st 1)
#         --positions FILE  start positions, one FEN or EPD a line; each is played twice, with
#                           the colours reversed, in file order (then the file starts over)
#         --book FILE       book.txt for ORZA's working directory (default: this checkout's);
#                           "none" plays without a book
#         --draw-after N    XBoard adjudicates a draw after N moves (default 0: never)
#         --opponent CMD    the opponent (default tests/gui/fairymax.sh)
#         --opponent-uci    the opponent speaks UCI: it runs behind PolyGlot (its log in
#                           opponent.polyglot.log)
#         --engine-options LIST    options for ORZA as XBoard's -firstOptions takes them
#                           ("NAME=VALUE,NAME=VALUE"; a check option takes 1 or 0); each must
#                           reach the engine (the debug or PolyGlot log shows it) or the match
#                           fails
#         --opponent-options LIST  the same for the opponent (-secondOptions)
#         --memory MB       the hash size XBoard's "memory" gives both engines (-defaultHashSize
#                           MB, no EGTB cache; XBoard's default is 64 + 4); with PolyGlot ORZA
#                           gets it as its Hash, and the match fails when another size reaches it
#         --name NAME       ORZA's name in the PGN (-fn; default the engine's own, "ORZA ...")
#         --opponent-name NAME     the opponent's name in the PGN (-sn)
#         --display N       play on the virtual display :N (default: a free one Xvfb picks)
#         --from-list NAME  start ORZA as the entry NAME of XBoard's engine list (-fe NAME), with
#                           the command and working folder the list gives (XBoard protocol only;
#                           --engine and --book are then not used)
#         --settings FILE   XBoard's settings file to read (its engine list); never written
#         --black           ORZA has Black in game 1
#     -o, --out DIR         where games.pgn, xboard.debug, summary.txt (and polyglot.log) go
#                           (default: a new directory under /tmp)
#         --timeout SEC     the whole match must end in this time (default: from the clock)
#         --screenshot      also save screen.png, the GUI's window near the end of the match
#
# The summary also gives ORZA's think per move, timed from XBoard's debug log (from the line
# that handed ORZA the move to its "move" line; orza_moves.tsv lists every move), and, with a
# book, in how many games ORZA's first move as White and as Black came from it.
#
# Exit status 0 when every game ended by the rules or by adjudication and ORZA answered every
# GUI command; 1 when a game ended by an illegal move, an engine exit or crash, a loss on time
# by ORZA, a false claim, or was left unfinished, when ORZA sent an error or "Illegal move" to
# the GUI, searched where its book goes on or played a move without a search that the book does
# not hold, when with --st its mean think per searched move is below 70 % of the time a move or
# a move took more than that time and 100 ms, or when the match did not finish in time; 2 for
# bad options or a missing tool. A loss on time by the opponent is noted, not counted.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

engine="$repo/build/orza"
protocol=xboard
games=4
tc=1
mps=40
inc=""
st=""
positions=""
book="$repo/book.txt"
draw_after=0
opponent="$here/fairymax.sh"
out=""
timeout_s=""
screenshot=0
from_list=""
settings=""
black=0
opponent_uci=0
engine_options=""
memory=""
opponent_options=""
name=""
opponent_name=""
display_number=""

gui_name=gui_match
# shellcheck source=lib.sh
source "$here/lib.sh"
is_count() { [[ $1 =~ ^[0-9]+$ ]]; }

while [ $# -gt 0 ]; do
  case $1 in
    -e|--engine) need_arg "$@"; engine=$2; shift 2 ;;
    -p|--protocol) need_arg "$@"; protocol=$2; shift 2 ;;
    -g|--games|-mg) need_arg "$@"; games=$2; shift 2 ;;
    --tc|-tc) need_arg "$@"; tc=$2; shift 2 ;;
    --mps|-mps) need_arg "$@"; mps=$2; shift 2 ;;
    --inc|-inc) need_arg "$@"; inc=$2; shift 2 ;;
    --st|-st) need_arg "$@"; st=$2; shift 2 ;;
    --positions|-lpf) need_arg "$@"; positions=$2; shift 2 ;;
    --book) need_arg "$@"; book=$2; shift 2 ;;
    --draw-after) need_arg "$@"; draw_after=$2; shift 2 ;;
    --opponent) need_arg "$@"; opponent=$2; shift 2 ;;
    --opponent-uci) opponent_uci=1; shift ;;
    --engine-options) need_arg "$@"; engine_options=$2; shift 2 ;;
    --opponent-options) need_arg "$@"; opponent_options=$2; shift 2 ;;
    --memory) need_arg "$@"; memory=$2; shift 2 ;;
    --name) need_arg "$@"; name=$2; shift 2 ;;
    --opponent-name) need_arg "$@"; opponent_name=$2; shift 2 ;;
    --display) need_arg "$@"; display_number=${2#:}; shift 2 ;;
    --from-list) need_arg "$@"; from_list=$2; shift 2 ;;
    --settings) need_arg "$@"; settings=$2; shift 2 ;;
    --black) black=1; shift ;;
    -o|--out) need_arg "$@"; out=$2; shift 2 ;;
    --timeout) need_arg "$@"; timeout_s=$2; shift 2 ;;
    --screenshot) screenshot=1; shift ;;
    -h|--help) usage ;;
    *) die "unknown option $1 (try --help)" ;;
  esac
done

case $protocol in xboard|uci) ;; *) die "protocol must be xboard or uci" ;; esac
is_count "$games" && [ "$games" -ge 1 ] || die "--games must be a positive number"
[[ $tc =~ ^[0-9]+(:[0-5][0-9])?$ ]] || die "--tc must be MIN or MIN:SEC"
is_count "$mps" && [ "$mps" -ge 1 ] || die "--mps must be a positive number"
[ -z "$memory" ] || { is_count "$memory" && [ "$memory" -ge 1 ]; } || die "--memory must be a positive number"
[ -z "$inc" ] || [[ $inc =~ ^[0-9]+(\.[0-9]+)?$ ]] || die "--inc must be seconds (e.g. 2 or 0.1)"
[ -z "$display_number" ] || is_count "$display_number" || die "--display must be a display number"
options_form='^([^,=]+=[^,]*)(,[^,=]+=[^,]*)*$'
[ -z "$engine_options" ] || [[ $engine_options =~ $options_form ]] ||
  die "--engine-options must be NAME=VALUE,NAME=VALUE..."
[ -z "$opponent_options" ] || [[ $opponent_options =~ $options_form ]] ||
  die "--opponent-options must be NAME=VALUE,NAME=VALUE..."
[ -z "$st" ] || { is_count "$st" && [ "$st" -ge 1 ]; } || die "--st must be whole seconds, 1 or more"
is_count "$draw_after" || die "--draw-after must be a number"
[ -z "$timeout_s" ] || { is_count "$timeout_s" && [ "$timeout_s" -ge 1 ]; } || die "--timeout must be seconds"
if [ -n "$from_list" ]; then
  [ "$protocol" = xboard ] || die "--from-list needs the XBoard protocol"
  book=none
else
  [ -x "$engine" ] || die "no engine at $engine (build it, or give --engine)"
  engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
  [ "$book" = none ] || [ -f "$book" ] || die "no book at $book"
fi
[ -z "$settings" ] || [ -f "$settings" ] || die "no settings file at $settings"
[ -z "$positions" ] || [ -f "$positions" ] || die "no positions file at $positions"

# --- tools: installed from Debian when missing (needs root) ---------------------------------
export PATH="/usr/games:$PATH"
missing=()
command -v xboard >/dev/null || missing+=(xboard)
command -v Xvfb >/dev/null || missing+=(xvfb xauth)
[ "$opponent" != "$here/fairymax.sh" ] || command -v fairymax >/dev/null || missing+=(fairymax)
{ [ "$protocol" != uci ] && [ "$opponent_uci" = 0 ]; } || command -v polyglot >/dev/null || missing+=(polyglot)
if [ "$screenshot" = 1 ]; then
  command -v xwd >/dev/null || missing+=(x11-apps)
  /usr/bin/convert -version 2>/dev/null | grep -q '^Version: ImageMagick' || missing+=(imagemagick)
fi
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || die "missing ${missing[*]}: install them (apt-get install ${missing[*]}) or run as root"
  echo "gui_match: installing ${missing[*]}"
  # Matches started side by side take turns at the package manager.
  "$repo/tools/apt_install.sh" "${missing[@]}" || die "could not install ${missing[*]}"
fi
for tool in xboard Xvfb; do command -v $tool >/dev/null || die "$tool is not installed"; done

# --- the match's directory -------------------------------------------------------------------
if [ -z "$out" ]; then out=$(mktemp -d /tmp/orza-gui-match.XXXXXX); fi
mkdir -p "$out" || die "cannot create $out"
out=$(cd "$out" && pwd)
rm -rf "${out:?}/engine" "${out:?}/opponent" "${out:?}/home"
rm -f "$out/games.pgn" "$out/xboard.debug" "$out/polyglot.log" "$out/summary.txt" "$out/screen.png" \
      "$out/orza_moves.tsv" "$out/opponent.polyglot.log"
mkdir -p "$out/engine" "$out/opponent" "$out/home"
[ "$book" = none ] || cp "$book" "$out/engine/book.txt"

# Start positions: the first four fields of each line, and its move counters when it has them.
npos=0
if [ -n "$positions" ]; then
  awk '!/^[[:space:]]*(#|$)/ {
         c = ($5 ~ /^[0-9]+$/ && $6 ~ /^[0-9]+$/) ? $5 " " $6 : "0 1"
         print $1, $2, $3, $4, c
       }' "$positions" > "$out/positions.fen"
  npos=$(wc -l < "$out/positions.fen")
  [ "$npos" -ge 1 ] || die "no positions in $positions"
fi

# The overall limit: a game of up to 150 moves (or the adjudication limit) on both clocks.
if [ -z "$timeout_s" ]; then
  moves=150; [ "$draw_after" -gt 0 ] && moves=$draw_after
  if [ -n "$st" ]; then
    per_game=$((2 * moves * st))
  else
    session=$(( ${tc%%:*} * 60 + $( [[ $tc == *:* ]] && echo $((10#${tc#*:})) || echo 0 ) ))
    if [ -n "$inc" ]; then per_game=$(awk -v s="$session" -v m="$moves" -v i="$inc" 'BEGIN { printf "%d", 2 * (s + m * i) + 1 }')
    else per_game=$((2 * session * ((moves + mps - 1) / mps))); fi
  fi
  timeout_s=$((games * (per_game + 30) + 30))
fi

# --- a virtual display of our own: Xvfb picks a free number and tells it ---------------------
xvfb_pid=""
shot_pid=""
cleanup() {
  [ -z "$shot_pid" ] || kill "$shot_pid" 2>/dev/null
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' INT TERM
# (With --display, that number: -displayfd then only tells when the server is ready.)
rm -f "$out/display"
Xvfb ${display_number:+":$display_number"} -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
  3>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
[ -s "$out/display" ] || { cat "$out/xvfb.log" >&2; die "Xvfb did not start"; }
display=":$(head -n1 "$out/display")"

# --- the match -------------------------------------------------------------------------------
# The settings file comes first: -fe looks the engine up in the list it holds.
first=()
[ -z "$settings" ] || first+=(-settingsFile "$(realpath "$settings")")
if [ -n "$from_list" ]; then first+=(-fe "$from_list"); else first+=(-fcp "$engine" -fd "$out/engine"); fi
[ -z "$name" ] || first+=(-fn "$name")
[ -z "$engine_options" ] || first+=(-firstOptions "$engine_options")
[ -z "$memory" ] || first+=(-defaultHashSize "$memory" -defaultCacheSizeEGTB 0)
[ "$black" = 0 ] || first+=(-firstPlaysBlack true)
if [ "$protocol" = uci ]; then
  command -v polyglot >/dev/null || die "polyglot is not installed"
  first+=(-fUCI -adapterCommand
          "polyglot -noini -log true -lf \"$out/polyglot.log\" -ec \"%fcp\" -ed \"%fd\"")
fi
tc_text=${tc%%:*}:$( [[ $tc == *:* ]] && echo "${tc#*:}" || echo 00 )
if [ -n "$st" ]; then
  clock=(-st "$((st / 60)):$(printf %02d $((st % 60)))")
  clock_text="$st s a move"
elif [ -n "$inc" ]; then
  clock=(-tc "$tc" -inc "$inc")
  clock_text="$tc_text + $inc s a move"
else
  clock=(-tc "$tc" -mps "$mps")
  clock_text="$mps moves in $tc_text"
fi
start=()
[ "$npos" -eq 0 ] || start=(-lpf "$out/positions.fen" -lpi -2 -rewindIndex "$npos")
# A UCI opponent runs behind PolyGlot as an XBoard engine, with a log of its own.
second=(-scp "$opponent")
if [ "$opponent_uci" = 1 ]; then
  second=(-scp "polyglot -noini -log true -lf \"$out/opponent.polyglot.log\" -ec \"$opponent\" -ed \"$out/opponent\"")
fi
[ -z "$opponent_name" ] || second+=(-sn "$opponent_name")
[ -z "$opponent_options" ] || second+=(-secondOptions "$opponent_options")

echo "gui_match: $games games, ORZA ($protocol) against $(basename "$opponent" .sh), $clock_text," \
     "on display $display; output in $out"
if [ "$screenshot" = 1 ]; then
  ( while sleep 5; do
      xwd -root -silent -display "$display" 2>/dev/null | /usr/bin/convert xwd:- "png:$out/screen.png.tmp" 2>/dev/null &&
        mv "$out/screen.png.tmp" "$out/screen.png"
    done ) &
  shot_pid=$!
fi
began=$(date +%s)
HOME="$out/home" DISPLAY="$display" timeout -k 10 "$timeout_s" xboard \
  "${first[@]}" "${second[@]}" -sd "$out/opponent" \
  -mg "$games" "${clock[@]}" "${start[@]}" -adjudicateDrawMoves "$draw_after" \
  -xponder -autoflag -xexit -xanimate -testLegality true -testClaims true -checkMates true \
  -saveGameFile "$out/games.pgn" -debug -nameOfDebugFile "$out/xboard.debug" \
  -saveSettingsOnExit false -soundProgram "" \
  >"$out/xboard.log" 2>&1
xboard_rc=$?
elapsed=$(($(date +%s) - began))
[ -z "$shot_pid" ] || { kill "$shot_pid" 2>/dev/null; wait "$shot_pid" 2>/dev/null; shot_pid=""; }
kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""

# --- the verdict -----------------------------------------------------------------------------
problems=()
notes=()
if [ "$xboard_rc" = 124 ] || [ "$xboard_rc" = 137 ]; then
  problems+=("hang: the match did not finish within $timeout_s s")
elif [ "$xboard_rc" != 0 ]; then
  problems+=("xboard exited with status $xboard_rc: $(tail -n 3 "$out/xboard.log" | tr '\n' ' ')")
fi

# Each game: its round, ORZA's colour, the result and the comment XBoard closed it with.
# A game counts as bad when it ended by anything but the rules, a resignation or adjudication.
touch "$out/games.pgn"
games_table=$(awk -v name="$name" '
  function flush() {
    if (result == "") return
    text = moves; gsub(/[[:space:]]+/, " ", text)
    why = ""
    if (match(text, /\{[^{}]*\} *(1-0|0-1|1\/2-1\/2|\*) *$/)) {
      why = substr(text, RSTART + 1, RLENGTH); sub(/\}.*/, "", why)
    }
    n = 0; t = text; gsub(/\{[^{}]*\}/, " ", t)
    while (match(t, /[0-9]+\./)) { n = substr(t, RSTART, RLENGTH - 1) + 0; t = substr(t, RSTART + RLENGTH) }
    if (name != "") orza = (white == name) ? "white" : (black == name) ? "black" : "none"
    else orza = (white ~ /^ORZA/) ? "white" : (black ~ /^ORZA/) ? "black" : "none"
    opp = (orza == "white") ? black : white
    printf "%s\t%s\t%s\t%s\t%d\t%s\n", round, orza, opp, result, n, why
    result = ""; moves = ""
  }
  /^\[Event / { flush() }
  /^\[Round /  { round = $0; gsub(/^\[Round "|"\]$/, "", round) }
  /^\[White /  { white = $0; gsub(/^\[White "|"\]$/, "", white) }
  /^\[Black /  { black = $0; gsub(/^\[Black "|"\]$/, "", black) }
  /^\[Result / { result = $0; gsub(/^\[Result "|"\]$/, "", result) }
  !/^\[/       { moves = moves " " $0 }
  END          { flush() }' "$out/games.pgn")

wins=0; losses=0; draws=0; played=0
lines=()
while IFS=$'\t' read -r round orza opp result nmoves why; do
  [ -n "$round" ] || continue
  played=$((played + 1))
  case "$orza/$result" in
    white/1-0|black/0-1) outcome=won; wins=$((wins + 1)) ;;
    white/0-1|black/1-0) outcome=lost; losses=$((losses + 1)) ;;
    */1/2-1/2) outcome=drew; draws=$((draws + 1)) ;;
    *) outcome="did not finish" ;;
  esac
  lines+=("game $round: ORZA ($orza) vs $opp: $result, ORZA $outcome in $nmoves moves: ${why:-no reason given}")
  shopt -s nocasematch
  if [ "$result" = "*" ] || [ "$orza" = none ]; then
    problems+=("game $round unfinished: ${why:-no result}")
  elif [ "$outcome" = won ] && [[ $why =~ wins\ on\ time ]]; then
    notes+=("game $round: $opp lost on time")
  elif [[ $why =~ forfeit|illegal|invalid|false|on\ time|flag|exit|crash|error|unexpected|disconnect|stall|abort|killed ]]; then
    problems+=("game $round ended badly: $why")
  fi
  shopt -u nocasematch
done <<< "$games_table"
[ "$played" -ge "$games" ] || problems+=("only $played of $games games were played")

# ORZA's answers: an error or a refused move in reply to the GUI is a protocol fault. The
# debug log shows what XBoard sent (">first") and received ("<first"); for UCI the PolyGlot log
# shows the engine's own lines too.
protocol_faults=$(awk '
  / >first *: / { c = $0; sub(/^[0-9]+ >first *: /, "", c); sent = s5 "; " s4 "; " s3 "; " s2 "; " s1 "; " c
                  s5 = s4; s4 = s3; s3 = s2; s2 = s1; s1 = c }
  / <first *: (Error|Illegal move|tellusererror)/ {
    got = $0; sub(/^[0-9]+ <first *: /, "", got)
    printf "ORZA answered \"%s\" (the last GUI commands before it: %s)\n", got, sent
  }' "$out/xboard.debug" 2>/dev/null)
if [ "$protocol" = uci ] && [ -f "$out/polyglot.log" ]; then
  protocol_faults+=$(awk '
    /Adapter->Engine: / { sent = $0; sub(/^.*Adapter->Engine: /, "", sent) }
    /Engine->Adapter: (info string (Illegal|Error)|Illegal|Error|Unknown)/ {
      got = $0; sub(/^.*Engine->Adapter: /, "", got)
      printf "\nORZA answered \"%s\" (to PolyGlot'"'"'s \"%s\")", got, sent
    }
    /POLYGLOT .*([Ii]llegal|[Ee]rror)/ { l = $0; sub(/^[0-9.]+ /, "", l); printf "\nPolyGlot: %s", l }' \
    "$out/polyglot.log")
fi
while IFS= read -r fault; do [ -z "$fault" ] || problems+=("protocol: $fault"); done <<< "$protocol_faults"

# Each option given must have reached its engine: for an XBoard engine XBoard's "option" command
# in the debug log; behind PolyGlot its "setoption" with that value (a check option's 1 or 0 as
# true or false), or PolyGlot's note that the engine already has it, when the engine's own
# default is that value.
check_options() {  # WHO LIST LOG KIND: KIND xboard (LOG the debug log) or uci (a PolyGlot log)
  local who=$1 list=$2 log=$3 kind=$4 item option value
  local -a items
  IFS=, read -r -a items <<< "$list"
  for item in "${items[@]}"; do
    option=${item%%=*}; value=${item#*=}
    if ! OPTION="$option" VALUE="$value" KIND="$kind" WHO="$who" awk '
        BEGIN { o = ENVIRON["OPTION"]; v = ENVIRON["VALUE"]; kind = ENVIRON["KIND"]; who = ENVIRON["WHO"]
                uv = (v == "1") ? "true" : (v == "0") ? "false" : v }
        kind == "xboard" && index($0, " >" who) && index($0, ": option " o "=" v) &&
          substr($0, index($0, ": option " o "=" v) + length(": option " o "=" v)) == "" { ok = 1 }
        kind == "uci" && index($0, "Adapter->Engine: setoption name " o " value ") {
          got = substr($0, index($0, " value ") + 7); ok = (got == uv || got == v) }
        kind == "uci" && index($0, "Engine->Adapter: option name " o " type ") {
          d = $0; if (sub(/^.* default /, "", d)) { sub(/ (min|max|var) .*$/, "", d); def = d } }
        kind == "uci" && index($0, "Not sending option \"" o "\"") { kept = 1 }
        END { exit !(ok || (kept && (def == uv || def == v))) }' "$log" 2>/dev/null; then
      problems+=("option $option=$value did not reach the $( [ "$who" = first ] && echo engine || echo opponent )")
    fi
  done
}
if [ -n "$engine_options" ]; then
  if [ "$protocol" = uci ]; then check_options first "$engine_options" "$out/polyglot.log" uci
  else check_options first "$engine_options" "$out/xboard.debug" xboard; fi
fi
if [ -n "$opponent_options" ]; then
  if [ "$opponent_uci" = 1 ]; then check_options second "$opponent_options" "$out/opponent.polyglot.log" uci
  else check_options second "$opponent_options" "$out/xboard.debug" xboard; fi
fi
# The hash size of --memory, and no other, reached ORZA (as its Hash behind PolyGlot).
if [ -n "$memory" ]; then
  if [ "$protocol" = uci ]; then
    sizes=$(sed -n 's/.*Adapter->Engine: setoption name Hash value \([0-9]*\).*/\1/p' "$out/polyglot.log" 2>/dev/null | sort -u)
  else
    sizes=$(sed -n 's/.* >first : memory \([0-9]*\)$/\1/p' "$out/xboard.debug" 2>/dev/null | sort -u)
  fi
  [ "$sizes" = "$memory" ] ||
    problems+=("memory: ORZA was given hash sizes '$(echo $sizes)', not $memory MB")
fi

# ORZA's think per move and its book moves, timed from the debug log (milliseconds).
st_ms=0
[ -z "$st" ] || st_ms=$((st * 1000))
move_lines=()
book_in_use=""
touch "$out/xboard.debug" "$out/orza_moves.tsv"
[ "$book" = none ] || book_in_use="$out/engine/book.txt"
while IFS=$'\t' read -r kind text; do
  case $kind in
    problem) problems+=("$text") ;;
    think|book) move_lines+=("$text") ;;
  esac
done < <(BOOK_FILE="$book_in_use" MOVES_OUT="$out/orza_moves.tsv" \
           awk -v st_ms="$st_ms" -v tolerance_ms=100 -f "$here/engine_moves.awk" "$out/xboard.debug")

{
  echo "ORZA ($protocol) vs $(basename "$opponent" .sh), $clock_text, $played games in $elapsed s"
  [ "$npos" -eq 0 ] || echo "start positions: $npos from $positions, each with both colours"
  for l in "${lines[@]}"; do echo "$l"; done
  echo "result for ORZA: +$wins -$losses =$draws"
  for l in "${move_lines[@]}"; do echo "$l"; done
  for n in "${notes[@]}"; do echo "note: $n"; done
  if [ ${#problems[@]} -eq 0 ]; then
    echo "verdict: PASS"
  else
    for p in "${problems[@]}"; do echo "problem: $p"; done
    echo "verdict: FAIL (see $out/xboard.debug)"
  fi
} | tee "$out/summary.txt"
[ ${#problems[@]} -eq 0 ]
