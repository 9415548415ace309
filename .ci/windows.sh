#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows step of continuous integration: ORZA cross-compiled with mingw-w64 and run under
# Wine. The build (static, so that the programs need no DLL beyond Windows's own); the bench
# node count through orza.exe; the build's tests under Wine (every session fixture, the perft
# tables through orza-perft.exe, the book's places and kinds of files, the arguments, and input
# arriving on a Windows pipe during a search); standard input from a Linux pipe and from a
# console (tests/windows/input_check.sh); what a person typing at Wine's console sees
# (tests/windows/console_check.sh); the games of the node-uci client against
# "wine orza.exe"; and an XBoard match against Fairy-Max with ORZA as "wine orza.exe".
#   .ci/windows.sh
# Installs what it needs from Debian and npm (as root, as CI runs). BUILD (default
# build-windows) is the build folder, DISPLAY_NUMBER (default 44) the match's virtual display.
set -u
cd "$(dirname "$0")/.." || exit 1
build=${BUILD:-build-windows}
display_number=${DISPLAY_NUMBER:-44}
jobs=8
status=0
step() { echo "== windows: $*"; }
fail() { echo "FAIL: $*"; status=1; }
began=$(date +%s)

packages=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || packages+=(mingw-w64)
[ -x /usr/lib/wine/wine64 ] || packages+=(wine64)
command -v npm >/dev/null || packages+=(nodejs npm)
command -v script >/dev/null || packages+=(bsdutils)
command -v tmux >/dev/null || packages+=(tmux)
if [ ${#packages[@]} -gt 0 ]; then
  echo "installing ${packages[*]}"
  tools/apt_install.sh "${packages[@]}" || { echo "windows step: could not install ${packages[*]}"; exit 1; }
fi

step "cross-compiling with mingw-w64 into $build"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DORZA_WERROR=ON >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; echo "windows step: configure failed"; exit 1; }
rm -f "$build.configure.log"
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 || { cat "$build/build.log"; echo "windows step: build failed"; exit 1; }
for exe in orza.exe orza-perft.exe; do
  [ -f "$build/$exe" ] || { echo "windows step: no $build/$exe"; exit 1; }
  dlls=$(x86_64-w64-mingw32-objdump -p "$build/$exe" | sed -n 's/^\s*DLL Name: //p' | sort -u | tr '\n' ' ')
  echo "$exe: $(stat -c %s "$build/$exe") bytes, needs $dlls"
  # Windows's own DLLs only: no libstdc++, libgcc or winpthread DLL to ship.
  grep -qiE 'libstdc|libgcc|pthread' <<< "$dlls" && fail "$exe needs a DLL of the compiler's"
done

step "a Wine folder of this run"
export WINEPREFIX=$PWD/$build/wine WINEDEBUG=-all
[ -d "$WINEPREFIX" ] && /usr/lib/wine/wineserver64 -k 2>/dev/null
rm -rf "$WINEPREFIX"
wine_began=$(date +%s)
tests/windows/wine.sh wineboot --init >"$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log"; fail "wineboot"; }
echo "wineboot: $(($(date +%s) - wine_began)) s"
# "wine orza.exe" as one command, for the clients that start an engine by its path.
printf '#!/bin/sh\n# orza.exe under Wine, in the Wine folder of the last .ci/windows.sh.\nexport WINEPREFIX="%s"\nexec "%s" "%s" "$@"\n' \
  "$WINEPREFIX" "$PWD/tests/windows/wine.sh" "$PWD/$build/orza.exe" > "$build/orza-wine"
chmod +x "$build/orza-wine"

step "bench through orza.exe"
work=$(mktemp -d)
nodes=$(cd "$work" && printf 'bench\nbye\n' | "$OLDPWD/$build/orza-wine" | sed -n 's/^Nodes: //p')
rm -rf "$work"
[ "$nodes" = 550778 ] && echo "bench: $nodes nodes" || fail "bench: \"$nodes\" nodes, not 550778"

step "the build's tests under Wine: session fixtures, perft tables, book, arguments, pipe input"
tests_began=$(date +%s)
# Under Wine, with every test starting programs side by side, a program's start is now and then
# slow (over a second) or fails outright: a test that fails is run once more, and named here.
ctest --test-dir "$build" -j "$jobs" --repeat until-pass:2 --output-on-failure >"$build/ctest.log" 2>&1 ||
  fail "ctest under Wine"
grep -E 'tests passed|tests failed|Failed|\*\*\*' "$build/ctest.log"
echo "tests under Wine: $(($(date +%s) - tests_began)) s"
# What the pipe check measured.
grep -E '^(UCI|XBoard|the system|windows pipe)' "$build/Testing/Temporary/LastTest.log"

step "node-uci games against wine orza.exe"
if [ -d tests/uci_client/node_modules ] ||
   (cd tests/uci_client && npm ci --no-audit --no-fund --loglevel=error) >"$build/npm.log" 2>&1; then
  ORZA_ENGINE="$build/orza-wine" node tests/uci_client/play_game.js || fail "node-uci games"
else
  cat "$build/npm.log"; fail "npm ci"
fi

step "XBoard match against Fairy-Max with ORZA as wine orza.exe (display :$display_number)"
tests/gui/gui_match.sh -e "$build/orza-wine" -g 2 --tc 0:15 --mps 40 --draw-after 60 --timeout 330 \
  --display "$display_number" -o "$build/gui-match" || fail "XBoard match"

# Last: Wine's processes started for a terminal end with it, and the session with them.
step "standard input from a Linux pipe and from a console"
tests/windows/input_check.sh "$build/orza.exe" || status=1
step "typing at Wine's console: each line at its prompt, none on top of the engine's output"
tests/windows/console_check.sh "$build/orza.exe" || status=1

/usr/lib/wine/wineserver64 -k 2>/dev/null
echo "windows step: $(($(date +%s) - began)) s"
[ $status = 0 ] && echo "windows step: PASS" || echo "windows step: FAIL"
exit $status
