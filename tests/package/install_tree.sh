#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` into a temporary prefix: the exact list of files, XBoard's engine-list entry
# for that prefix, and the installed engine (its version, the data folder it names, the book
# read when it is started in that folder or in an empty one, its manual page).
#   tests/package/install_tree.sh BUILD_DIR VERSION
set -u
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix" "$prefix.empty"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
  { cat "$prefix.log"; rm -f "$prefix.log"; echo "FAIL: cmake --install"; exit 1; }
rm -f "$prefix.log"

expected="games/orza
games/orza-perft
share/doc/orza/CHANGELOG.md.gz
share/doc/orza/changelog.gz
share/doc/orza/copyright
share/games/orza/BOOK-LICENSE.md
share/games/orza/book.txt
share/games/plugins/xboard/orza.eng
share/lintian/overrides/orza
share/man/man6/orza-perft.6.gz
share/man/man6/orza.6.gz"
actual=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] ||
  { fail "installed files differ (- expected, + installed):"; diff <(echo "$expected") <(echo "$actual"); }

# XBoard splits "cd FOLDER;COMMAND" into the working folder and the command. The header line is
# the one XBoard requires of an engine-list file (it passes over a file without it), as the
# template has it.
header=$(head -n 1 "$(dirname "$0")/../../packaging/orza.eng.in")
entry=$(printf '%s\ncd %s;%s\nchess' "$header" "$prefix/share/games/orza" "$prefix/games/orza")
[ "$(cat "$prefix/share/games/plugins/xboard/orza.eng" 2>/dev/null)" = "$entry" ] ||
  fail "engine-list entry: $(cat "$prefix/share/games/plugins/xboard/orza.eng" 2>/dev/null)"

engine=$prefix/games/orza
[ -x "$engine" ] || { fail "no installed engine"; exit 1; }
[ "$("$engine" --version)" = "ORZA $version" ] || fail "installed --version: $("$engine" --version)"
"$engine" --help | grep -qx "    $prefix/share/games/orza" ||
  fail "installed --help does not name $prefix/share/games/orza"
cmp -s "$prefix/share/games/orza/book.txt" "$(dirname "$0")/../../book.txt" || fail "installed book differs"
# Started in the data folder (as XBoard's entry starts it) and in an empty folder (as a GUI that
# sets no working directory does), the engine plays from the installed book: its answer to
# 1. e2e4 is one of the book's own continuations.
mkdir "$prefix.empty"
for folder in "$prefix/share/games/orza" "$prefix.empty"; do
  out=$(cd "$folder" && printf 'e2e4\non\nbye\n' | timeout 20 "$engine")
  grep -q 'Opening book missing' <<< "$out" && fail "the engine started in $folder found no book"
  reply=$(sed -n 's/.*Computer.s move: \([a-h][1-8][a-h][1-8][a-z]*\).*/\1/p' <<< "$out" | head -n 1)
  grep -q "^e2e4 $reply\( \|$\)" "$prefix/share/games/orza/book.txt" ||
    fail "started in $folder, the reply to e2e4 ($reply) is no book move"
done
rmdir "$prefix.empty"
if command -v man >/dev/null; then
  MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/orza.6.gz" 2>&1 >/dev/null | grep . &&
    fail "the installed orza(6) renders with warnings"
  MANPATH=$prefix/share/man man -w orza 2>/dev/null | grep -q "$prefix/share/man/man6/orza.6.gz" ||
    fail "man does not find orza(6) under the prefix"
fi

[ $status = 0 ] && echo "install tree: PASS ($(wc -l <<< "$actual") files)"
exit $status
