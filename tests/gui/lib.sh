# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# shellcheck disable=SC2154  # gui_name and problems are the sourcing script's, as below
# Pieces shared by the GUI and match scripts in this folder; sourced, not run. A script sets
# gui_name (its name in messages) and keeps its problems in the array problems, which fail
# MESSAGE adds to.
#
#   gui_need PROGRAM:PACKAGE...   installs the Debian packages whose program is missing (as root)
#   gui_display DIR [WxH]         starts Xvfb on the first free display of :50 to :59 (its log
#                                 in DIR), exports DISPLAY; gui_xvfb_pid is its process
#   gui_xvfb DIR [N]              starts Xvfb on display :N, or on one Xvfb finds free, with its
#                                 log in DIR, and waits until it is ready; exports DISPLAY, and
#                                 gui_xvfb_pid is its process; status 1 (the log shown) if it fails
#   gui_shot FILE [WxH+X+Y]       the screen, or a part of it, as a small PNG
#   gui_started PID               the process's start time (since boot, in clock ticks)
#   gui_end_pids FILE...          ends the processes that the files name (a line "PID START",
#                                 as engine_log.sh writes it) when they are still running: the
#                                 start time tells a process id used again by another apart
#   gui_wait_gone PID SEC         waits until the process has ended; status 1 when it has not
#   gui_small_copy PNG FILE [WxH+X+Y] [PERCENT]  a reduced copy of a screenshot (16 colours)
#   gui_take_report TEXT          a verdict's tab-separated lines: "problem" lines go to the
#                                 script's fail, "info" lines to gui_infos, "summary" to
#                                 gui_summary
#   gui_verdict DIR TITLE PASS FAIL LINE...   prints TITLE, gui_infos, the LINEs, the script's
#                                 problems and, last, "TITLE: PASS: PASS" or "TITLE: FAIL: FAIL
#                                 (see DIR)", also into DIR/summary.txt; status 1 on a problem
#
# The Debian package (tests/gui/gnome_chess_book.sh; as root):
#   pkg_make BUILD DIR            makes the package of the configured build folder BUILD with
#                                 cpack in DIR and prints its path; its log in DIR/cpack.log
#   pkg_install DEB LOG           waits for the project's dpkg lock (kept until the script
#                                 ends), refuses while an orza package is installed, installs
#                                 DEB with dpkg -i
#   pkg_remove LOG                dpkg -r orza
#
# Scid (tests/gui/scid_analysis.sh, scid_multipv.sh):
#   scid_setup HOME               Scid's settings: no tip of the day, a layout with two empty
#                                 panes for the analysis windows; the engine list comes from
#                                 scid_engine lines
#   scid_engine HOME NAME UCI LOG ENGINE DIR   adds ORZA to Scid's engine list, started through
#                                 engine_log.sh with its working directory DIR (UCI 1 or 0)
#   scid_start HOME PGN LOG       starts Scid with the game file, waits for its window
#                                 (scid_window) and loads the probes (scid_probe.tcl)
#   scid_tcl SCRIPT               runs SCRIPT in Scid (Tk's send) and prints the result
#   scid_key KEY...               keys to Scid (its main window has the focus)
#   scid_look DIR STEP LABEL      what Scid shows now: its state in DIR/state/STEP.txt, the
#                                 screen in DIR/shots/STEP.png, the time in DIR/steps.tsv (a
#                                 failure goes to the script's fail)
#   scid_exit SEC                 File, Exit from Scid's menu; waits SEC for it to end
#   scid_split_logs DIR NAME...   DIR/NAME.log (engine_log.sh; NAME xboard or uci) split by
#                                 engine_lines.awk into DIR/check/NAME.tsv
#   scid_check_moves DIR NAME...  the same, then Scid's move rules on every position and line
#                                 there and every line of DIR/state/*.txt (what Scid showed):
#                                 DIR/check/results.tsv (scid_probe.tcl's check_file) for the
#                                 requests in DIR/check/requests.tsv, whose IDs are: Xpos<I>,
#                                 Xline<record>, Xbest<I> (X the first letter of NAME, record
#                                 the line number in NAME.tsv) and shown<STEP>_<WINDOW>_<K>;
#                                 and every state in one file, DIR/check/states.tsv, each line
#                                 led by "state" and its step

gui_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PATH="/usr/games:$PATH"

# The scripts' options: usage prints the script's leading comment (its second line to "set -u")
# and ends with status 2; die MESSAGE ends with the message and status 2; need_arg OPTION ARG...
# dies when the option has no value.
usage() { sed -n '2,/^set -u/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//' >&2; exit 2; }
die() { echo "$gui_name: $*" >&2; exit 2; }
need_arg() { [ $# -ge 2 ] && [ -n "$2" ] || die "option $1 needs a value"; }
fail() { problems+=("$*"); }

gui_need() {
  local want pkgs=() prog
  for want in "$@"; do
    prog=${want%%:*}
    command -v "$prog" >/dev/null || pkgs+=("${want#*:}")
  done
  [ ${#pkgs[@]} -eq 0 ] && return 0
  [ "$(id -u)" = 0 ] || { echo "$gui_name: missing ${pkgs[*]}: install them (apt-get install ${pkgs[*]}) or run as root" >&2; return 1; }
  echo "$gui_name: installing ${pkgs[*]}"
  "$gui_lib_dir/../../tools/apt_install.sh" "${pkgs[@]}" || { echo "$gui_name: could not install ${pkgs[*]}" >&2; return 1; }
}

gui_xvfb_pid=""
gui_display() {
  local dir=$1 size=${2:-1280x1024} n
  for n in 50 51 52 53 54 55 56 57 58 59; do
    [ -e "/tmp/.X$n-lock" ] && continue
    : >"$dir/display"
    Xvfb ":$n" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    gui_xvfb_pid=$!
    for _ in $(seq 50); do
      [ -s "$dir/display" ] && break
      kill -0 "$gui_xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$dir/display" ]; then
      export DISPLAY=":$n"
      return 0
    fi
    # Another server took the display first: the next one.
    kill "$gui_xvfb_pid" 2>/dev/null
    wait "$gui_xvfb_pid" 2>/dev/null
    gui_xvfb_pid=""
  done
  echo "$gui_name: no free display among :50 to :59" >&2
  return 1
}

gui_xvfb() {
  local dir=$1 number=${2:-}
  # -displayfd tells the number once the server is ready, also for a number given.
  : >"$dir/display"
  Xvfb ${number:+":$number"} -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" \
    >"$dir/xvfb.log" 2>&1 &
  gui_xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    kill -0 "$gui_xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$dir/display" ] || { cat "$dir/xvfb.log" >&2; return 1; }
  DISPLAY=":$(head -n1 "$dir/display")"
  export DISPLAY
}

gui_shot() {
  local file=$1 crop=()
  [ -n "${2:-}" ] && crop=(-crop "$2" +repage)
  import -window root "${crop[@]}" +dither -colors 64 "png:$file" 2>/dev/null
}

# Field 22 of the process's stat line: the 20th after the program's name, which is in brackets
# and may hold blanks.
gui_started() {
  local fields
  [ -r "/proc/$1/stat" ] || return 1
  read -r -a fields <<<"$(sed 's/.*) //' "/proc/$1/stat")"
  echo "${fields[19]}"
}

gui_end_pids() {
  local f pid start
  for f in "$@"; do
    [ -f "$f" ] || continue
    read -r pid start <"$f" || continue
    [[ $pid =~ ^[0-9]+$ ]] || continue
    [ "$(gui_started "$pid")" = "$start" ] && kill "$pid" 2>/dev/null
  done
  return 0
}

gui_wait_gone() {
  local pid=$1 tenths=$(($2 * 10))
  while [ $tenths -gt 0 ]; do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
    tenths=$((tenths - 1))
  done
  ! kill -0 "$pid" 2>/dev/null
}

gui_small_copy() {
  local crop=()
  [ -n "${3:-}" ] && crop=(-crop "$3" +repage)
  convert "$1" "${crop[@]}" -resize "${4:-60}%" +dither -colors 16 "png:$2"
}

gui_infos=()
gui_summary=""
# shellcheck disable=SC2034  # gui_summary is read by the scripts that source this one
gui_take_report() {
  local kind text
  while IFS=$'\t' read -r kind text; do
    case $kind in
      problem) fail "$text" ;;
      info) gui_infos+=("$text") ;;
      summary) gui_summary=$text ;;
    esac
  done <<<"$1"
}

gui_verdict() {
  local dir=$1 title=$2 pass=$3 failed=$4 line
  shift 4
  {
    echo "$title"
    for line in "${gui_infos[@]}" "$@"; do echo "$line"; done
    for line in "${problems[@]}"; do echo "problem: $line"; done
    if [ ${#problems[@]} -eq 0 ]; then
      echo "$gui_name: PASS: $pass"
    else
      echo "$gui_name: FAIL: $failed (see $dir)"
    fi
  } | tee "$dir/summary.txt"
  [ ${#problems[@]} -eq 0 ]
}

# --- the Debian package ----------------------------------------------------------------------
pkg_make() {
  local build=$1 dir=$2 deb
  command -v cpack >/dev/null || { echo "cpack is not installed" >&2; return 1; }
  [ -f "$build/CPackConfig.cmake" ] || { echo "no CPackConfig.cmake in $build (configure and build it first)" >&2; return 1; }
  mkdir -p "$dir"
  (cd "$build" && cpack -G DEB -B "$dir" --config "$build/CPackConfig.cmake") >"$dir/cpack.log" 2>&1 ||
    { cat "$dir/cpack.log" >&2; echo "cpack failed" >&2; return 1; }
  deb=$(ls "$dir"/orza_*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || { echo "cpack made no package" >&2; return 1; }
  echo "$deb"
}

# The package stays installed only while the script runs; the project's other users of dpkg -i
# and -r wait for the same lock.
pkg_install() {
  local deb=$1 log=$2
  exec 9>/tmp/orza-dpkg.lock
  flock 9
  if dpkg-query -W -f='${db:Status-Status}' orza 2>/dev/null | grep -qv '^not-installed$'; then
    echo "an orza package is installed already: remove it first (dpkg -r orza)" >&2
    return 2
  fi
  DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$log" 2>&1 || { cat "$log" >&2; echo "dpkg -i failed" >&2; return 1; }
}

pkg_remove() {
  DEBIAN_FRONTEND=noninteractive dpkg -r orza >"$1" 2>&1 || { cat "$1"; echo "dpkg -r orza failed"; return 1; }
}

# --- Scid -------------------------------------------------------------------------------------
scid_setup() {
  local home=$1 config="$1/.scid4.7/config"
  mkdir -p "$config"
  # The board on the left; on the right two panes for analysis windows (Scid docks a new
  # window in the emptiest pane) above the game list and the notation.
  cat >"$config/options.dat" <<'EOF'
set startup(tip) 0
set ::docking::layout_list(auto) {{MainWindowGeometry 1600x1000+0+0} {{.pw vertical {}} {TPanedwindow {{.pw.pw0 horizontal 560} {TNotebook .nb .fdockmain} {TPanedwindow {{.pw.pw0.pw1 vertical {330 660}} {TNotebook .tb2 {}} {TNotebook .tb3 {}} {TNotebook .tb4 {.fdockglistWin1 .fdockpgnWin}}}}}}}}
EOF
  : >"$config/engines.dat"
  scid_engines=0
}

# Engines are listed by their "Time" (last use), newest first: F2 starts the first one added.
scid_engine() {
  local home=$1 name=$2 uci=$3 log=$4 engine=$5 dir=$6
  scid_engines=$((scid_engines + 1))
  cat >>"$home/.scid4.7/config/engines.dat" <<EOF
engine {
  Name {$name}
  Cmd  {$gui_lib_dir/engine_log.sh}
  Args {$log $engine}
  Dir  {$dir}
  Elo  0
  Time $((100 - scid_engines))
  URL  {}
  UCI $uci
  UCIoptions {}
}
EOF
}

scid_pid=""
scid_window=""
scid_start() {
  local home=$1 pgn=$2 log=$3
  HOME=$home scid "$pgn" >"$log" 2>&1 &
  scid_pid=$!
  for _ in $(seq 150); do
    scid_window=$(xdotool search --onlyvisible --name '^Scid - ' 2>/dev/null | head -n 1)
    [ -n "$scid_window" ] && break
    kill -0 "$scid_pid" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$scid_window" ] || { echo "Scid's window did not appear"; return 1; }
  xdotool windowfocus --sync "$scid_window" 2>/dev/null
  for _ in $(seq 50); do
    [ "$(scid_tcl 'source {'"$gui_lib_dir"'/scid_probe.tcl}; set ok 1' 2>/dev/null)" = 1 ] && return 0
    sleep 0.2
  done
  echo "Scid did not answer Tk's send"
  return 1
}

scid_tcl() {
  SCID_TCL=$1 timeout 20 wish <<'EOF'
wm withdraw .
set target ""
foreach name [winfo interps] { if {[string match scid* $name]} { set target $name; break } }
if {$target eq ""} { puts stderr "no Scid on this display"; exit 1 }
if {[catch {send $target $env(SCID_TCL)} result]} { puts stderr $result; exit 1 }
puts $result
exit 0
EOF
}

# The keyboard focus goes to Scid's window once, when it starts (there is no window manager to
# take it away): focusing the window again would leave Tk with no widget holding the focus.
scid_key() {
  local key
  for key in "$@"; do
    xdotool key --clearmodifiers "$key"
  done
}

scid_look() {
  local dir=$1 step=$2
  printf '%s\t%s\t%s\n' "$step" "$3" "$EPOCHREALTIME" >>"$dir/steps.tsv"
  scid_tcl "::orza_probe::state $dir/state/$step.txt" >/dev/null || fail "could not read Scid's windows at step $step"
  gui_shot "$dir/shots/$step.png" 1600x700+0+0 || fail "no screenshot at step $step"
}

# A click on "File" in the menu bar (above the main window's top left corner) opens the menu;
# Up goes round to its last entry, Exit. (Alt+F opens it only while the keyboard focus is in
# the main window: each docked window is a toplevel of its own.)
scid_exit() {
  local x y
  read -r x y _ _ < <(scid_tcl '::orza_probe::where .')
  xdotool mousemove $((x + 20)) $((y - 14)) click 1
  sleep 0.5
  xdotool key Up
  sleep 0.2
  xdotool key Return
  gui_wait_gone "$scid_pid" "$1"
}

scid_split_logs() {
  local dir=$1 name
  shift
  mkdir -p "$dir/check"
  for name in "$@"; do
    touch "$dir/$name.log"
    awk -v protocol="$name" -f "$gui_lib_dir/engine_lines.awk" "$dir/$name.log" >"$dir/check/$name.tsv"
  done
}

scid_check_moves() {
  local dir=$1 name f
  shift
  scid_split_logs "$dir" "$@"
  {
    for name in "$@"; do
      awk -F'\t' -v e="${name:0:1}" '
        $1 == "pos" { pos[$2] = $5; print e "pos" $2 "\t" $5 "\t" }
        $1 == "line" { print e "line" FNR "\t" pos[$2] "\t" $8 }
        $1 == "best" { print e "best" $2 "\t" pos[$2] "\t" $5 }' "$dir/check/$name.tsv"
    done
    for f in "$dir"/state/*.txt; do
      [ -f "$f" ] || continue
      awk -F'\t' -v s="$(basename "$f" .txt)" '
        $1 == "fen" { fen = $2 }
        $1 == "window" { win[$2] = $3 }
        # A line of an XBoard engine'"'"'s list: depth, score, moves, then the time in brackets.
        $1 == "shown" && win[$2] == "xboard" {
          k = split($3, w, " "); pv = ""
          for (i = 3; i <= k && w[i] !~ /^\(/; i++) pv = pv (pv == "" ? "" : " ") w[i]
          print "shown" s "_" $2 "_" (++c[$2]) "\tposition fen " fen "\t" pv }
        $1 == "pv" { print "shown" s "_" $2 "_" $3 "\tposition fen " fen "\t" $6 }' "$f"
    done
  } >"$dir/check/requests.tsv"
  for f in "$dir"/state/*.txt; do
    [ -f "$f" ] && sed "s/^/state\t$(basename "$f" .txt)\t/" "$f"
  done >"$dir/check/states.tsv"
  : >"$dir/check/results.tsv"
  kill -0 "$scid_pid" 2>/dev/null &&
    scid_tcl "::orza_probe::check_file $dir/check/requests.tsv $dir/check/results.tsv" >/dev/null
}
