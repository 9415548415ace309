#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the package with dpkg -i, checks the installed engine (on the PATH of Debian's users,
# its book found from the data folder and from an empty folder, its manual page), removes it with dpkg -r and checks that
# nothing of it is left. Needs root; the caller makes sure that no orza package was installed.
#   tests/package/deb_roundtrip.sh PACKAGE.deb
set -u
deb=$1
status=0
fail() { echo "FAIL: $*"; status=1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT

DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$log" 2>&1 || { cat "$log"; fail "dpkg -i"; }
files=$(dpkg-query -L orza 2>/dev/null)
[ "$(dpkg-query -W -f='${db:Status-Status}' orza 2>/dev/null)" = installed ] || fail "not installed"
if [ $status = 0 ]; then
  # /usr/games is on the PATH that Debian gives its users.
  version=$(PATH=/usr/local/bin:/usr/bin:/bin:/usr/games orza --version 2>&1)
  [ "$version" = "ORZA $(dpkg-deb -f "$deb" Version)" ] || fail "orza --version on the users' PATH: $version"
  /usr/games/orza --help | grep -qx '    /usr/share/games/orza' || fail "--help does not name /usr/share/games/orza"
  out=$(cd /usr/share/games/orza && echo bye | timeout 10 /usr/games/orza)
  grep -q 'Opening book missing' <<< "$out" && fail "started in /usr/share/games/orza, the engine found no book"
  empty=$(mktemp -d)
  out=$(cd "$empty" && echo bye | PATH=/usr/bin:/bin:/usr/games timeout 10 orza 2>&1)
  rmdir "$empty"
  grep -q 'Opening book missing' <<< "$out" && fail "orza started in an empty folder found no book"
  if command -v man >/dev/null; then
    [ "$(man -w 6 orza 2>/dev/null)" = /usr/share/man/man6/orza.6.gz ] || fail "man -w 6 orza: $(man -w 6 orza 2>&1)"
  fi
  echo "dpkg -i: installed $(grep -c . <<< "$files") paths"
fi

DEBIAN_FRONTEND=noninteractive dpkg -r orza >"$log" 2>&1 || { cat "$log"; fail "dpkg -r"; }
state=$(dpkg-query -W -f='${db:Status-Status}' orza 2>/dev/null)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "after dpkg -r the package is \"$state\""
left=()
while IFS= read -r path; do
  [ -n "$path" ] || continue
  [ -d "$path" ] && [ ! -L "$path" ] && continue  # shared folders such as /usr/share stay
  [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done <<< "$files"
for dir in /usr/share/games/orza /usr/share/doc/orza; do [ -e "$dir" ] && left+=("$dir"); done
[ ${#left[@]} = 0 ] || fail "left after dpkg -r: ${left[*]}"
[ $status = 0 ] && echo "dpkg -r: removed, nothing left"
exit $status
