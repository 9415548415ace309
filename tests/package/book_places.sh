#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Where the engine finds its book: a copy of ENGINE placed as an installation places it
# (PREFIX/games/ENGINE, with a folder name that has a blank and non-ASCII letters), started in
# other folders. The working directory's book.txt comes first; without one (or when it is no
# regular file) the book beside the program; then PREFIX/share/games/orza/book.txt; with none
# of them "Opening book missing.". ENGINE itself, where the build left it, finds no book.
# Each book holds one line, so the reply to 1. e2e4 tells which book was read.
#   tests/package/book_places.sh ENGINE
# ORZA_RUNNER, when set, is the command that runs ENGINE (tests/windows/wine.sh for orza.exe).
set -u
engine=$(realpath "$1")
read -ra runner <<< "${ORZA_RUNNER:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

prefix="$work/Spiele für alle"
mkdir -p "$prefix/games" "$prefix/share/games/orza" "$work/empty" "$work/own" "$work/odd/book.txt"
installed="$prefix/games/$(basename "$engine")"
cp "$engine" "$installed"
echo "e2e4 c7c5" > "$prefix/share/games/orza/book.txt"
echo "e2e4 d7d5" > "$work/own/book.txt"

# check CASE FOLDER PROGRAM EXPECTED: the program started in FOLDER answers 1. e2e4 with
# EXPECTED, or says "Opening book missing." when EXPECTED is "missing".
check() {
  local out reply
  out=$(cd "$2" && printf 'e2e4\non\nbye\n' | timeout 20 "${runner[@]}" "$3" 2>&1)
  reply=$(sed -n "s/.*Computer's move: \([a-h][1-8][a-h][1-8]\).*/\1/p" <<< "$out" | head -n 1)
  if [ "$4" = missing ]; then
    if grep -qx 'Opening book missing.' <<< "$out"; then echo "$1: missing"
    else fail "$1: the book was not missing (reply $reply)"; fi
  elif grep -q 'Opening book missing' <<< "$out"; then
    fail "$1: \"Opening book missing.\""
  elif [ "$reply" != "$4" ]; then
    fail "$1: the reply to e2e4 is \"$reply\", not $4"
  else
    echo "$1: $reply"
  fi
}

check "installed, empty folder: the data folder's book" "$work/empty" "$installed" c7c5
echo "e2e4 e7e5" > "$prefix/games/book.txt"
check "installed, empty folder: the book beside the program first" "$work/empty" "$installed" e7e5
check "installed, a folder with a book: that book first" "$work/own" "$installed" d7d5
check "installed, book.txt a folder: the book beside the program" "$work/odd" "$installed" e7e5
rm "$prefix/games/book.txt" "$prefix/share/games/orza/book.txt"
check "installed, no book anywhere" "$work/empty" "$installed" missing
check "the build's engine, empty folder" "$work/empty" "$engine" missing

[ $status = 0 ] && echo "book places: PASS"
exit $status
