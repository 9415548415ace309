#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows engine's standard input under Wine, read as Linux front ends and people give it:
#   pipe     a Linux pipe (what XBoard or a Node client under Linux gives "wine orza.exe");
#   console  a terminal, which Wine turns into a Windows console (line editing, echo): the
#            input a person types.
# On each the engine in UCI mode must answer "isready" during "go infinite", end the search at
# "stop" (at the console, go on after Ctrl+C) and, while it waits for a command, use no
# processor time (no busy waiting): at most
# IDLE_TICKS hundredths of a second in two seconds, read from /proc for the engine's process,
# against nearly two hundred while it searches.
#   tests/windows/input_check.sh ORZA.EXE
set -u
here=$(cd "$(dirname "$0")" && pwd)
exe=$(realpath "$1")
work=$(mktemp -d)
IDLE_TICKS=10
status=0
fail() { echo "FAIL: $*"; status=1; }
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# The output so far, without the terminal's control sequences and carriage returns.
output() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r//g' "$work/out"; }
# wait_for TEXT SECONDS: until a line of the output holds TEXT.
wait_for() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do output | grep -q "$1" && return 0; sleep 0.05; done
  return 1
}

for kind in pipe console; do
  rm -f "$work/in" "$work/out"
  mkfifo "$work/in"
  if [ $kind = pipe ]; then
    (cd "$work" && exec "$here/wine.sh" "$exe" <"$work/in" >"$work/out" 2>&1) &
    pid=$!
    eol=$'\n'
  else
    # script(1) runs the engine on a new terminal and copies its output. Its shell gives way to
    # the engine ("exec"), as a person's shell puts a program in a process group of its own: a
    # shell left waiting in the terminal's group would take the Ctrl+C as well (dash, /bin/sh
    # when SHELL is unset, then ends by SIGINT when the engine ends).
    (cd "$work" && exec script -qfec "exec '$here/wine.sh' '$exe'" /dev/null <"$work/in" >"$work/out" 2>&1) &
    pid=$!
    eol=$'\r'
  fi
  exec 3>"$work/in"
  say() { printf '%s%s' "$1" "$eol" >&3; }
  # Typing starts at the prompt. A key typed before Wine has put the terminal in raw mode comes
  # through as the terminal's line end (Ctrl+J), not as Enter: then one more Enter ends the line.
  wait_for 'orza>' 20 || { fail "$kind: no prompt"; exec 3>&-; kill "$pid"; wait "$pid"; pid=""; continue; }
  say uci
  wait_for uciok 5 || { say ""; wait_for uciok 15; } ||
    { fail "$kind: no uciok"; exec 3>&-; kill "$pid"; wait "$pid"; pid=""; continue; }
  if [ $kind = console ]; then
    # Ctrl+C, as a person presses it: the UCI mode ignores it and reads on.
    printf '\003' >&3
    sleep 0.5
    from=$(output | grep -c readyok)
    say isready
    for ((i = 0; i < 100; i++)); do [ "$(output | grep -c readyok)" -gt "$from" ] && break; sleep 0.05; done
    [ "$(output | grep -c readyok)" -gt "$from" ] && echo "console: Ctrl+C ignored, isready answered" ||
      fail "console: no readyok after Ctrl+C"
  fi
  # The engine's own process: the pipe's runs the program itself; the terminal's is a child.
  engine=$pid
  [ $kind = console ] && engine=$(pgrep -f -n "^$exe" || pgrep -n -f "orza.exe")
  idle_before=$(ticks "$engine"); sleep 2; idle=$(( $(ticks "$engine") - idle_before ))
  say "go infinite"
  sleep 0.5
  busy_before=$(ticks "$engine"); sleep 2; busy=$(( $(ticks "$engine") - busy_before ))
  say isready
  wait_for readyok 5 || fail "$kind: no readyok during the search"
  output | grep -q bestmove && fail "$kind: the search ended before stop"
  say stop
  wait_for bestmove 5 || fail "$kind: no bestmove after stop"
  after_before=$(ticks "$engine"); sleep 2; after=$(( $(ticks "$engine") - after_before ))
  say quit
  exec 3>&-
  wait "$pid"; rc=$?; pid=""
  echo "$kind: processor time in 2 s: $idle waiting, $busy searching, $after waiting after the search (1/100 s); exit status $rc"
  [ "$busy" -ge 100 ] || fail "$kind: the search used only $busy hundredths of a second in two (is this the engine's process?)"
  [ "$idle" -le $IDLE_TICKS ] && [ "$after" -le $IDLE_TICKS ] || fail "$kind: busy while waiting for input"
  [ $rc = 0 ] || fail "$kind: exit status $rc"
done
[ $status = 0 ] && echo "input check: PASS"
exit $status
