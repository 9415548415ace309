#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ORZA showing several lines (MultiPV) in Scid's analysis window, on a virtual X display, driven
# by Scid's own keys and controls: Scid opens a game set up from a position out of the book
# (after 1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O h6; then 6. Re1 Be7), F2 starts ORZA
# as a UCI engine; two clicks on the up arrow of the window's "lines" control ask for 3 lines;
# Tab and Right step one move on; File, Exit quits Scid. The engine runs through engine_log.sh.
#
#   tests/gui/scid_multipv.sh [options]
#     -e, --engine PATH     ORZA binary (default: build/orza of this checkout)
#         --lines N         lines to ask for, 2 to 8 (default 3)
#     -o, --out DIR         where the log, what Scid showed (state/), the screenshots (shots/)
#                           and summary.txt go (default: a new directory under /tmp)
#         --screenshot FILE also copy the screenshot with N lines to FILE, reduced, e.g.
#                           doc/pictures/gui-scid-multipv.png
#         --step SEC        seconds of analysis for each setting and position (default 3)
#         --timeout SEC     the whole run must end in this time (default 120)
#
# Checks that ORZA's "uci" reply offers "option name MultiPV type spin default 1 min 1 max 256",
# and without it (Scid then keeps the control disabled) stops there, failing. Otherwise: with
# one line, ORZA's info lines carry no "multipv"; after the clicks Scid sends MultiPV N; then,
# for the position and the one after it, the last iteration ORZA finished before Scid's window
# was read printed lines "multipv 1" to N of one depth, whose first moves differ and whose
# moves are legal (Scid's move rules; a line scoring above the one before it is noted, not
# counted: each line is searched without the first moves of those before it, and a search
# need not agree with itself to the centipawn); and Scid's window shows N lines, legal there,
# with N different first moves. Exit status 0 when all holds, 1 otherwise, 2 for bad options
# or a missing tool. The last line printed is the one-line summary. Takes about 15 s (7 s when
# the option is missing).
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
gui_name=scid_multipv
# shellcheck source=tests/gui/lib.sh
source "$here/lib.sh"

engine="$repo/build/orza"
lines=3
out=""
shot_copy=""
step=3
timeout_s=120

while [ $# -gt 0 ]; do
  case $1 in
    -e|--engine) need_arg "$@"; engine=$2; shift 2 ;;
    --lines) need_arg "$@"; lines=$2; shift 2 ;;
    -o|--out) need_arg "$@"; out=$2; shift 2 ;;
    --screenshot) need_arg "$@"; shot_copy=$2; shift 2 ;;
    --step) need_arg "$@"; step=$2; shift 2 ;;
    --timeout) need_arg "$@"; timeout_s=$2; shift 2 ;;
    -h|--help) usage ;;
    *) die "unknown option $1 (try --help)" ;;
  esac
done
[[ $lines =~ ^[2-8]$ ]] || die "--lines must be 2 to 8 (Scid's control goes to 8)"
[[ $step =~ ^[0-9]+$ ]] && [ "$step" -ge 1 ] || die "--step must be whole seconds, 1 or more"
[[ $timeout_s =~ ^[0-9]+$ ]] && [ "$timeout_s" -ge 30 ] || die "--timeout must be 30 seconds or more"
[ -x "$engine" ] || die "no engine at $engine (build it, or give --engine)"
engine=$(realpath "$engine")
[ -z "$shot_copy" ] || shot_copy=$(realpath -m "$shot_copy")

gui_need scid:scid wish:tk Xvfb:xvfb xauth:xauth xdotool:xdotool import:imagemagick || exit 2

if [ -z "$out" ]; then out=$(mktemp -d /tmp/orza-scid-multipv.XXXXXX); fi
mkdir -p "$out" || die "cannot create $out"
out=$(cd "$out" && pwd)
rm -rf "${out:?}/engine" "${out:?}/home" "${out:?}/state" "${out:?}/shots" "${out:?}/check"
rm -f "$out"/*.log "$out"/*.log.pid "$out/summary.txt" "$out/steps.tsv"
mkdir -p "$out/engine" "$out/home" "$out/state" "$out/shots" "$out/check"
cat >"$out/game.pgn" <<'EOF'
[Event "ORZA MultiPV in Scid"]
[Site "?"]
[Date "????.??.??"]
[Round "-"]
[White "?"]
[Black "?"]
[Result "*"]
[SetUp "1"]
[FEN "r1bqkb1r/1ppp1pp1/p1n2n1p/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 0 6"]

6. Re1 Be7 *
EOF
offer="option name MultiPV type spin default 1 min 1 max 256"

problems=()
began=$(date +%s)
deadline=$((began + timeout_s))
cleanup() {
  [ -z "$scid_pid" ] || kill "$scid_pid" 2>/dev/null
  gui_end_pids "$out/uci.log.pid"
  [ -z "$gui_xvfb_pid" ] || kill "$gui_xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' INT TERM

gui_display "$out" 1600x1000 || exit 2
echo "$gui_name: Scid on display $DISPLAY; output in $out"
scid_setup "$out/home"
scid_engine "$out/home" "ORZA (UCI)" 1 "$out/uci.log" "$engine" "$out/engine"

# Waits (at most 15 s, never past the deadline) until the log has a line matching PATTERN (case
# ignored: Scid writes "MultiPv") after its COUNT-th line matching AFTER (0: from the start).
await_log() {
  local pattern=$1 after=$2 count=$3 what=$4 until=$(( $(date +%s) + 15 ))
  [ "$until" -le "$deadline" ] || until=$deadline
  while :; do
    awk -v p="$pattern" -v a="$after" -v c="$count" '
      BEGIN { p = tolower(p); a = tolower(a); if (c == 0) on = 1 }
      { l = tolower($0) } on && l ~ p { found = 1; exit } l ~ a && ++n == c { on = 1 }
      END { exit !found }' "$out/uci.log" 2>/dev/null && return 0
    if [ "$(date +%s)" -ge "$until" ] || ! kill -0 "$scid_pid" 2>/dev/null; then
      fail "Scid did not $what"
      return 1
    fi
    sleep 0.1
  done
}
go='^[0-9.]+ > go( |$)'
count() { grep -c -i -E "$1" "$out/uci.log" 2>/dev/null; }
# What the probe read at a step: FIELD of the "multipv" record of window 1.
control() { awk -F'\t' -v f="$2" '$1 == "multipv" && $2 == 1 { print $f }' "$out/state/$1.txt" 2>/dev/null; }

run_session() {
  local i x y w h gos
  : >"$out/steps.tsv"
  scid_start "$out/home" "$out/game.pgn" "$out/scid.log" >"$out/start.txt" ||
    { fail "Scid did not start: $(cat "$out/start.txt") (see $out/scid.log)"; return; }
  scid_key F2
  await_log "$go" "$go" 0 "start the analysis (F2)" || return
  sleep "$step"
  scid_look "$out" 00 "one line"
  if ! grep -qxF "$offer" <(sed -n 's/^[0-9.]* < //p' "$out/uci.log"); then
    fail "ORZA's uci reply offers no MultiPV (it offers: $(sed -n 's/^[0-9.]* < option name \([^ ]*\).*/\1/p' "$out/uci.log" | paste -sd, | sed 's/,/, /g')); Scid keeps its lines control $(control 00 3)"
    return
  fi
  [ "$(control 00 3)" = enabled ] || { fail "Scid kept its lines control disabled though ORZA offers MultiPV"; return; }
  # The up arrow: the upper half of the control's right end.
  read -r x y w h < <(scid_tcl '::orza_probe::where .analysisWin1.b1.multipv')
  for i in $(seq 2 "$lines"); do
    xdotool mousemove $((x + w - 6)) $((y + h / 4)) click 1
    await_log "^[0-9.]+ > setoption name multipv value $i\$" "$go" 0 "send MultiPV $i after a click on the up arrow" || return
  done
  # Scid stops the analysis for each setting and starts it again once the engine is ready.
  await_log "$go" "> setoption name multipv value $lines\$" 1 "start the analysis again with $lines lines" || return
  sleep "$step"
  scid_look "$out" 01 "$lines lines"
  # Tab takes the keyboard focus off the control, whose arrow keys would change it.
  gos=$(count "$go")
  scid_key Tab Right
  await_log "$go" "$go" "$gos" "analyse the next position (Right)" || return
  sleep "$step"
  scid_look "$out" 02 "$lines lines, the next position"
}
run_session

scid_check_moves "$out" uci || fail "Scid did not check the lines"
if [ -n "$scid_pid" ] && kill -0 "$scid_pid" 2>/dev/null; then
  scid_exit 15 || { fail "Scid did not end after File, Exit"; kill "$scid_pid" 2>/dev/null; }
fi
sleep 1
gui_end_pids "$out/uci.log.pid"
scid_pid=""
kill "$gui_xvfb_pid" 2>/dev/null; wait "$gui_xvfb_pid" 2>/dev/null; gui_xvfb_pid=""
elapsed=$(($(date +%s) - began))

# --- the verdict --------------------------------------------------------------------------------
report=$(awk -F'\t' -v want="$lines" '
  function legal(id) { return (id in ok) && ok[id] == nmoves[id] && ok[id] > 0 }
  function cp(score, a) { split(score, a, " "); return a[1] == "mate" ? (a[2] > 0 ? 100000 - a[2] : -100000 - a[2]) : a[2] + 0 }
  FNR == 1 { file++ }
  file == 1 { ok[$1] = $2; nmoves[$1] = $3; next }
  file == 2 { steps[++nsteps] = $1; at[$1] = $3; what[$1] = $2; next }
  file == 3 {
    if ($3 == "pv") { k = ++npv[$2]; pv_id[$2, k] = "shown" $2 "_" $4 "_" $5; first = $8; sub(/ .*/, "", first); pv_first[$2, k] = first }
    else if ($3 == "shown") shown[$2]++
    next
  }
  file == 4 && $1 == "pos" { npos = $2; go[$2] = $4; next }
  file == 4 && $1 == "line" {
    i = $2; n = ++nl[i]; l_time[i, n] = $4; l_depth[i, n] = $5; l_mpv[i, n] = $6; l_score[i, n] = $7
    l_first[i, n] = $8; sub(/ .*/, "", l_first[i, n]); l_id[i, n] = "uline" FNR
  }
  END {
    for (si = 1; si <= nsteps; si++) {
      s = steps[si]; t = at[s]; k = want
      i = 0; for (j = 1; j <= npos; j++) if (go[j] <= t) i = j
      if (s == "00") {
        if (shown[s] == 0) printf "problem\tstep 00: Scid showed no line\n"
        continue
      }
      # The deepest iteration with lines 1 to k, all before the window was read.
      best_depth = -1; delete idx
      for (n = 1; n <= nl[i]; n++) {
        if (l_time[i, n] > t) break
        if (l_mpv[i, n] > k) { printf "problem\tstep %s: ORZA printed a line \"multipv %s\", more than the %d asked for\n", s, l_mpv[i, n], k; continue }
        d = l_depth[i, n]; idx[d, l_mpv[i, n]] = n
        full = 1; for (m = 1; m <= k; m++) if (!((d, m) in idx)) full = 0
        if (full && d > best_depth) best_depth = d
      }
      if (best_depth < 0) { printf "problem\tstep %s (%s): no iteration of ORZA with lines multipv 1 to %d\n", s, what[s], k; bad++ }
      else {
        seen = ""; prev = ""; fault = ""; rises = ""
        for (m = 1; m <= k; m++) {
          n = idx[best_depth, m]
          if (!legal(l_id[i, n])) fault = fault sprintf("; line %d is not legal here", m)
          if (index(" " seen " ", " " l_first[i, n] " ")) fault = fault sprintf("; line %d begins with %s as an earlier line does", m, l_first[i, n])
          seen = seen " " l_first[i, n]
          if (prev != "" && cp(l_score[i, n]) > prev) rises = rises sprintf(", line %d scores above line %d", m, m - 1)
          prev = cp(l_score[i, n])
        }
        if (fault != "") { printf "problem\tstep %s (%s), depth %d: %s\n", s, what[s], best_depth, substr(fault, 3); bad++ }
        else printf "info\tstep %s (%s): ORZA printed lines 1 to %d at depth %d, first moves%s%s\n", s, what[s], k, best_depth, seen, rises
      }
      # What the window showed.
      seen = ""; fault = ""
      if (npv[s] != k) fault = fault sprintf("; Scid held %d lines, not %d", npv[s] + 0, k)
      for (m = 1; m <= npv[s]; m++) {
        if (!legal(pv_id[s, m])) fault = fault sprintf("; its line %d is not legal here", m)
        if (index(" " seen " ", " " pv_first[s, m] " ")) fault = fault sprintf("; its line %d repeats the first move %s", m, pv_first[s, m])
        seen = seen " " pv_first[s, m]
      }
      if (shown[s] < k) fault = fault sprintf("; its window showed %d lines", shown[s] + 0)
      if (fault != "") { printf "problem\tstep %s (%s): %s\n", s, what[s], substr(fault, 3); bad++ }
      else { shown_ok++; printf "info\tstep %s: Scid showed %d lines, first moves%s\n", s, k, seen }
    }
    printf "summary\t%d lines asked for; Scid showed them for %d of 2 positions\n", want, shown_ok
  }' "$out/check/results.tsv" "$out/steps.tsv" "$out/check/states.tsv" "$out/check/uci.tsv")
# With one line, before Scid sets MultiPV, the output is as without the option.
awk 'tolower($0) ~ / > setoption name multipv / { exit } / < info .* multipv / { found = 1; exit } END { exit !found }' \
  "$out/uci.log" && fail "with one line ORZA printed info lines with \"multipv\""
gui_take_report "$report"

shot=$out/shots/01.png
[ -f "$shot" ] || shot=$out/shots/00.png
if [ -n "$shot_copy" ] && [ -f "$shot" ]; then
  gui_small_copy "$shot" "$shot_copy" 1600x620+0+0 || fail "cannot write $shot_copy"
fi

gui_verdict "$out" "ORZA's MultiPV in Scid's analysis window: $elapsed s, $step s a step" \
  "$gui_summary" "${problems[0]:-}" "screenshots: $out/shots${shot_copy:+, $shot_copy}"
