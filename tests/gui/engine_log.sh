#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs an engine for a GUI with both directions of its pipes logged, line by line, with the time:
#
#   tests/gui/engine_log.sh LOG ENGINE [ARG...]
#
# LOG gets "SECONDS.MICROSECONDS > LINE" for each line the GUI sent, "... < LINE" for each line
# the engine printed and "... - end of output" once the engine's output has closed (it exited);
# LOG.pid gets the engine's process id and start time (the exec keeps it the process the GUI
# started, so the GUI's signals and pipes reach it directly). A line without a newline at the end (a prompt)
# is logged once the next newline or the end of the output comes. Once the reader of a direction
# has gone (the GUI closed its pipe) its lines are still logged, no longer passed on.
set -u
[ $# -ge 2 ] || { echo "usage: engine_log.sh LOG ENGINE [ARG...]" >&2; exit 2; }
log=$1
shift

copy() {
  local dir=$1 line pass=1
  trap '' PIPE
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s %s %s\n' "$EPOCHREALTIME" "$dir" "$line" >>"$log"
    [ $pass = 1 ] && { printf '%s\n' "$line" 2>/dev/null || pass=0; }
  done
}

# The start time: field 22 of the process's stat line, the 20th after the bracketed name.
read -r -a fields <<<"$(sed 's/.*) //' "/proc/$$/stat")"
echo "$$ ${fields[19]}" >"$log.pid"
exec "$@" < <(copy '>') > >(copy '<'; printf '%s - end of output\n' "$EPOCHREALTIME" >>"$log")
