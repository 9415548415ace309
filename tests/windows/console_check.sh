#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows engine at Wine's console as a person sees it: orza.exe runs under Wine in a tmux
# terminal, keys are typed with tmux's send-keys, and the screen (capture-pane) must show what a
# console program shows: each typed line after the prompt "orza> " it was typed at, beside the
# engine's output and never on top of it. The game, with an empty book (the engine's search
# plays):
#   st 1, on      the engine plays White for a second;
#   g8f6          typed during that search: it must appear after the prompt that follows
#                 "Computer's move: ", not on a line of the search's output;
#   d             typed at the prompt after the engine's reply (the way a typed move once landed
#                 on "Computer's move: d2d4" as "e7e5uter's move: d2d4"): "orza> d", the board.
#   tests/windows/console_check.sh ORZA.EXE [--screenshot FILE.png]
# The screenshot (an xterm showing the terminal on a virtual display; needs xterm, Xvfb and
# ImageMagick) is taken at the end. Exit status 0 when all holds, 1 otherwise.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: console_check.sh ORZA.EXE [--screenshot FILE.png]" >&2; exit 2; }
exe=$(realpath "$1")
shot=""
[ "${2:-}" = --screenshot ] && [ -n "${3:-}" ] && shot=$(realpath -m "$3")
command -v tmux >/dev/null || { echo "console check: tmux is not installed" >&2; exit 2; }
work=$(mktemp -d)
socket=orza-console-$$
status=0
fail() { echo "FAIL: console check: $*"; status=1; }
xvfb=""
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The terminal's screen, wrapped lines joined, blank lines at the end left out.
screen() { tmux -L "$socket" capture-pane -p -J -t check | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
# wait_for COUNT REGEX SECONDS: until COUNT lines of the screen match REGEX.
wait_for() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    [ "$(screen | grep -c -E "$2")" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# A person's typing: one key after another.
type_line() {
  local i
  for ((i = 0; i < ${#1}; i++)); do
    tmux -L "$socket" send-keys -t check -l "${1:i:1}"
    sleep 0.05
  done
  tmux -L "$socket" send-keys -t check Enter
}

# An empty book.txt in the working directory (read before any other): the engine searches, so
# that its output takes a while.
: >"$work/book.txt"
tmux -L "$socket" new-session -d -s check -x 100 -y 50 "cd '$work' && exec '$here/wine.sh' '$exe'"
tmux -L "$socket" set-option -t check remain-on-exit on >/dev/null
prompt='^orza>( |$)'
wait_for 1 "$prompt" 30 || fail "no prompt"
type_line "st 1"
wait_for 2 "$prompt" 10 || fail "no prompt after st 1"
type_line on
wait_for 1 '^ply +nodes' 10 || fail "no search after on"
sleep 0.3
type_line g8f6
wait_for 2 "^Computer's move: " 20 || fail "no reply to g8f6"
wait_for 4 "$prompt" 10 || fail "no prompt after the reply to g8f6"
sleep 0.5
type_line d
wait_for 1 '^   a b c d e f g h$' 10 || fail "no board after d"
wait_for 5 "$prompt" 10 || fail "no prompt after the board"
screen >"$work/screen.txt"

if [ -n "$shot" ] && command -v xterm >/dev/null && command -v Xvfb >/dev/null; then
  Xvfb :47 -screen 0 820x720x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  DISPLAY=:47 xterm -geometry 100x50+0+0 -fa Monospace -fs 9 -e tmux -L "$socket" attach -t check &
  sleep 2
  DISPLAY=:47 import -window root "png:$shot" && echo "console check: screenshot in $shot"
  kill %2 2>/dev/null
fi
type_line bye
sleep 1

# What the screen must show, line after line: the commands each at their prompt, the engine's
# lines whole.
awk '
  /^orza>/ { prompts = prompts "|" substr($0, 7) }
  /^Computer.s move: / { replies++; if ($0 !~ /^Computer.s move: [a-h][1-8][a-h][1-8][QRBN]?$/) bad = bad "\n  " $0 }
  /^ *[0-9]+ +[0-9]+ +-?[0-9]+ +[a-h][1-8]/ { if ($0 !~ /^ *[0-9]+ +[0-9]+ +-?[0-9]+( +[a-h][1-8][a-h][1-8][QRBN]?)+$/) bad = bad "\n  " $0 }
  prev ~ /^Computer.s move: / && $0 == "orza> g8f6" { after_reply++ }
  prev ~ /^Computer.s move: / && $0 == "orza> d" { after_reply++ }
  { prev = $0 }
  END {
    if (prompts !~ /^\|st 1\|on\|g8f6\|d\|/) print "the prompts read \"" prompts "\", not |st 1|on|g8f6|d|"
    if (after_reply != 2) print "g8f6 and d are not each at the prompt after a \"Computer'"'"'s move\" line"
    if (bad != "") print "lines written over:" bad
  }' "$work/screen.txt" >"$work/problems.txt"
if [ -s "$work/problems.txt" ]; then
  while IFS= read -r line; do fail "$line"; done <"$work/problems.txt"
  echo "the screen:"; sed 's/^/  | /' "$work/screen.txt"
else
  echo "console check: typed lines at their prompts: $(grep -c '^orza> ' "$work/screen.txt") prompts, $(grep -c "^Computer's move" "$work/screen.txt") replies"
fi
[ $status = 0 ] && echo "console check: PASS"
exit $status
