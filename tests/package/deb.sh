#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` builds it, `dpkg-deb` lists its exact contents and control
# fields, lintian (where installed) reports no error or warning, and, as root and when no orza
# package is installed already, `dpkg -i` installs it, the installed engine plays from its book
# and `dpkg -r` removes every file again. Exit status 77 (skipped) without dpkg-deb or cpack.
#   tests/package/deb.sh BUILD_DIR VERSION
# ORZA_NO_DPKG_INSTALL=1 leaves out the installation.
set -u
build=$(realpath "$1")
version=$2
here=$(cd "$(dirname "$0")" && pwd)
for tool in dpkg-deb cpack; do
  command -v $tool >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

(cd "$build" && cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
deb=$(ls "$work"/orza_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: cpack made no .deb"; exit 1; }
echo "package: $(basename "$deb")"

dpkg-deb -c "$deb" >"$work/contents"
expected="./usr/
./usr/games/
./usr/games/orza
./usr/games/orza-perft
./usr/share/
./usr/share/doc/
./usr/share/doc/orza/
./usr/share/doc/orza/CHANGELOG.md.gz
./usr/share/doc/orza/changelog.gz
./usr/share/doc/orza/copyright
./usr/share/games/
./usr/share/games/orza/
./usr/share/games/orza/BOOK-LICENSE.md
./usr/share/games/orza/book.txt
./usr/share/games/plugins/
./usr/share/games/plugins/xboard/
./usr/share/games/plugins/xboard/orza.eng
./usr/share/lintian/
./usr/share/lintian/overrides/
./usr/share/lintian/overrides/orza
./usr/share/man/
./usr/share/man/man6/
./usr/share/man/man6/orza-perft.6.gz
./usr/share/man/man6/orza.6.gz"
actual=$(awk '{ print $6 }' "$work/contents" | LC_ALL=C sort)
[ "$actual" = "$expected" ] ||
  { fail "package contents differ (- expected, + packaged):"; diff <(echo "$expected") <(echo "$actual"); }
awk '$2 != "root/root" { print "FAIL: not owned by root: " $0; bad = 1 } END { exit bad }' "$work/contents" ||
  status=1

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orza ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Depends) == *libc6* ]] || fail "Depends: $(field Depends)"
[ "$(field Description | wc -l)" -ge 2 ] || fail "no extended description"

dpkg-deb -x "$deb" "$work/root"
# The header line is the one XBoard requires of an engine-list file (it passes over a file
# without it), as the template has it.
header=$(head -n 1 "$(dirname "$0")/../../packaging/orza.eng.in")
entry=$(printf '%s\ncd /usr/share/games/orza;/usr/games/orza\nchess' "$header")
[ "$(cat "$work/root/usr/share/games/plugins/xboard/orza.eng")" = "$entry" ] ||
  fail "engine-list entry: $(cat "$work/root/usr/share/games/plugins/xboard/orza.eng")"
# The package's engine, unpacked anywhere and started in an empty folder, reads the package's book.
mkdir "$work/empty"
out=$(cd "$work/empty" && printf 'e2e4\non\nbye\n' | timeout 20 "$work/root/usr/games/orza")
reply=$(sed -n 's/.*Computer.s move: \([a-h][1-8][a-h][1-8][a-z]*\).*/\1/p' <<< "$out" | head -n 1)
if grep -q 'Opening book missing' <<< "$out" ||
   ! grep -q "^e2e4 $reply\( \|$\)" "$work/root/usr/share/games/orza/book.txt"; then
  fail "the unpacked package's engine, started in an empty folder, did not play from its book"
fi
zcat "$work/root/usr/share/doc/orza/changelog.gz" | head -n 1 | grep -q "^orza ($version) " ||
  fail "the changelog's first entry is not version $version"

if command -v lintian >/dev/null; then
  # Informational tags (I:) are explained in doc/install.md; errors and warnings are faults.
  lintian --allow-root "$deb" >"$work/lintian" 2>&1
  if grep -E '^[EW]: ' "$work/lintian"; then fail "lintian reports the tags above"; fi
  echo "lintian: $(grep -c '^[EW]: ' "$work/lintian") errors and warnings"
else
  echo "lintian is not installed: not run"
fi

# Install, use and remove, as a user would. Never touches an orza package already installed.
if [ "${ORZA_NO_DPKG_INSTALL:-0}" = 1 ]; then
  echo "dpkg -i/-r: left out (ORZA_NO_DPKG_INSTALL=1)"
elif [ "$(id -u)" != 0 ] || ! command -v dpkg >/dev/null; then
  echo "dpkg -i/-r: left out (needs root)"
else
  (
    flock 9
    if dpkg-query -W -f='${db:Status-Status}' orza 2>/dev/null | grep -qv '^not-installed$'; then
      echo "dpkg -i/-r: left out (an orza package is installed already)"
      exit 0
    fi
    "$here/deb_roundtrip.sh" "$deb"
  ) 9>/tmp/orza-dpkg.lock || status=1
fi

[ $status = 0 ] && echo "package: PASS"
exit $status
