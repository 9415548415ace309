#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine, quietly: standard input, output, error and the exit status
# are the program's own.
#   tests/windows/wine.sh PROGRAM.exe [ARG...]
# WINEPREFIX is the Wine folder to use (default: ~/.wine-orza; .ci/windows.sh makes a fresh
# one for each run). Wine's own messages are off unless WINEDEBUG says otherwise.
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-orza}
export WINEDEBUG=${WINEDEBUG:--all}
# Wine reads Linux file names in the locale's character set: in the C locale (an empty
# environment, as CI's may be) it cannot open a program in a folder named with non-ASCII letters.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
# Debian's wine script warns on standard error when the 32-bit half is not installed; the 64-bit
# loader that it would start is called directly.
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine) ||
  { echo "wine.sh: Wine is not installed (apt-get install wine64)" >&2; exit 127; }
[ -x "$server" ] || server=$(command -v wineserver)
# The prefix's server, started apart from the program and kept for a minute after its last
# program ends. (It does nothing when the server is already running.)
[ -n "$server" ] && "$server" -p60 </dev/null >/dev/null 2>&1
# Wine's own processes (services.exe and the others) are started by the first program of a
# session and inherit its standard error: started by the engine, they would hold its output
# open after it ends (a client waiting for the end of the engine's output waits on). So the
# session is started first by a program of no account, apart from this terminal and its output.
session_running() {
  local pid
  for pid in $(pgrep -f 'system32.services\.exe'); do
    # (The process may end meanwhile: the redirection's error is silenced too, since standard
    # error is the program's own.)
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
session_running || setsid -w "$wine" cmd /c exit </dev/null >/dev/null 2>&1
exec "$wine" "$@"
