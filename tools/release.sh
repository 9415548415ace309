#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release files from a clean checkout of one commit (git archive: nothing
# uncommitted, nothing ignored) into dist/:
#   orza-V.tar.gz                 the source of the commit
#   orza_V_amd64.deb              the Debian package (CPack)
#   orza-V-windows-x86_64.zip     orza.exe, orza-perft.exe, book.txt, BOOK-LICENSE.md,
#                                 README.txt (adding ORZA to Arena, Cute Chess, BanksiaGUI),
#                                 LICENSE.txt, CHANGELOG.txt, NOTICES.txt (what the programs
#                                 link statically) and MINGW-W64-COPYRIGHT.txt
#   orza-V-web.tar.gz             the browser page's site (web/build.sh) with CHANGELOG.md
#   SHA256SUMS
# The source carries LICENSE and CHANGELOG.md, the Debian package its copyright file and both
# changelogs, the site LICENSE and BOOK-LICENSE.md.
# V is CMake's project version with its letter (1.81b). Every file's times are the commit's
# (SOURCE_DATE_EPOCH), owners root, archive members sorted, so that the same commit gives the
# same bytes (see --twice).
#   tools/release.sh [--ref COMMIT] [--out DIR] [--twice]
#     --ref COMMIT   the commit to release (default HEAD)
#     --out DIR      where the files go (default dist/ of this checkout; emptied first)
#     --twice        build everything a second time in another folder and compare each file
# Installs what it needs from Debian (as root): mingw-w64, emscripten, zip, dpkg-dev.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
ref=HEAD
out=$repo/dist
twice=0
while [ $# -gt 0 ]; do
  case $1 in
    --ref) ref=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --twice) twice=1; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
# The folder is emptied first: only one that holds nothing but release files (or is new).
if [ -d "$out" ] && [ -n "$(find "$out" -mindepth 1 -maxdepth 1 ! -name 'orza*' ! -name SHA256SUMS -print -quit)" ]; then
  echo "release: $out holds other files than release files; give an empty or new folder" >&2
  exit 2
fi

packages=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || packages+=(mingw-w64)
command -v emcmake >/dev/null || packages+=(emscripten)
command -v npm >/dev/null || packages+=(nodejs npm)
command -v zip >/dev/null || packages+=(zip)
command -v dpkg-shlibdeps >/dev/null || packages+=(dpkg-dev)
if [ ${#packages[@]} -gt 0 ]; then
  echo "release: installing ${packages[*]}"
  "$repo/tools/apt_install.sh" "${packages[@]}"
fi

# The licences of what the Windows programs link statically (the mingw-w64 runtime, winpthreads).
mingw_copyright=/usr/share/doc/mingw-w64-x86-64-dev/copyright
[ -f "$mingw_copyright" ] || { echo "release: no $mingw_copyright (package mingw-w64-x86-64-dev)"; exit 1; }

commit=$(git -C "$repo" rev-parse --verify "$ref^{commit}")
if [ "$ref" = HEAD ] && [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "release: uncommitted changes are left out: the release is commit $commit"
fi
SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C
# emcc's JavaScript passes need Debian's Node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
work=$(mktemp -d /tmp/orza-release.XXXXXX)
trap 'rm -rf "$work"' EXIT

# tar of one folder, as the same bytes every time: sorted, the commit's time, owned by root.
pack_tar() {  # pack_tar ARCHIVE.tar.gz PARENT FOLDER
  tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
      --format=gnu -C "$2" -cf - "$3" | gzip -9n > "$1"
}

# build DEST FOLDER: every release file of the commit into DEST, built in $work/FOLDER.
build() {
  local dest=$1 base=$work/$2
  local src=$base/src
  rm -rf "$base" "$dest"
  mkdir -p "$src" "$dest"
  git -C "$repo" archive "$commit" | tar -x -C "$src"

  echo "release: the Linux build and the Debian package"
  cmake -S "$src" -B "$base/linux" -DCMAKE_BUILD_TYPE=Release -DORZA_TESTS=OFF >"$base/linux.log" 2>&1 ||
    { cat "$base/linux.log"; return 1; }
  cmake --build "$base/linux" -j "$jobs" >>"$base/linux.log" 2>&1 || { cat "$base/linux.log"; return 1; }
  version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$base/linux/CPackConfig.cmake")
  [ -n "$version" ] || { echo "release: no version in CPackConfig.cmake"; return 1; }
  (cd "$base/linux" && cpack -G DEB -B "$base/deb") >>"$base/linux.log" 2>&1 || { cat "$base/linux.log"; return 1; }
  # The package again from its own contents, every file with the commit's time, so that it
  # does not depend on when it was built. (dpkg-deb takes SOURCE_DATE_EPOCH for its members.)
  local deb=orza_${version}_amd64.deb
  dpkg-deb -R "$base/deb/$deb" "$base/deb/root"
  find "$base/deb/root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --root-owner-group -Zxz --build "$base/deb/root" "$dest/$deb" >/dev/null

  echo "release: the source"
  git -C "$repo" archive --format=tar --prefix="orza-$version/" "$commit" | gzip -9n > "$dest/orza-$version.tar.gz"

  echo "release: the Windows build"
  cmake -S "$src" -B "$base/windows" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DORZA_TESTS=OFF >"$base/windows.log" 2>&1 || { cat "$base/windows.log"; return 1; }
  cmake --build "$base/windows" -j "$jobs" --target orza orza-perft >>"$base/windows.log" 2>&1 ||
    { cat "$base/windows.log"; return 1; }
  local zipdir=$base/zip/orza-$version-windows
  mkdir -p "$zipdir"
  for exe in orza.exe orza-perft.exe; do
    x86_64-w64-mingw32-strip -o "$zipdir/$exe" "$base/windows/$exe"
  done
  cp "$src/book.txt" "$src/BOOK-LICENSE.md" "$zipdir/"
  # Notepad of older Windows shows a text file well only with CR LF line ends.
  crlf() { sed 's/$/\r/' "$1" > "$zipdir/$2"; }
  sed "s/@VERSION@/$version/g; s/\$/\r/" "$src/packaging/windows/README.txt" > "$zipdir/README.txt"
  crlf "$src/LICENSE" LICENSE.txt
  crlf "$src/CHANGELOG.md" CHANGELOG.txt
  crlf "$src/packaging/windows/NOTICES.txt" NOTICES.txt
  # The licences of the runtime and threads library linked in, as the toolchain's package has them.
  crlf "$mingw_copyright" MINGW-W64-COPYRIGHT.txt
  find "$base/zip" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$base/zip" && find "orza-$version-windows" -type f | sort |
     zip -X -D -9 -q -@ "$dest/orza-$version-windows-x86_64.zip")

  echo "release: the browser page"
  (cd "$src" && web/build.sh) >"$base/web.log" 2>&1 || { cat "$base/web.log"; return 1; }
  mv "$src/build-web/site" "$base/orza-$version-web"
  cp "$src/CHANGELOG.md" "$base/orza-$version-web/"
  pack_tar "$dest/orza-$version-web.tar.gz" "$base" "orza-$version-web"

  (cd "$dest" && sha256sum orza* > SHA256SUMS)
}

began=$(date +%s)
build "$out" first
echo "release: commit $commit, version $version, in $out ($(($(date +%s) - began)) s):"
(cd "$out" && for f in orza* SHA256SUMS; do printf '  %-32s %9s bytes\n' "$f" "$(stat -c %s "$f")"; done)
cat "$out/SHA256SUMS"

if [ $twice = 1 ]; then
  again=$work/again
  build "$again" second
  echo "release: built a second time; each file compared:"
  same=1
  for f in $(cd "$out" && ls); do
    if cmp -s "$out/$f" "$again/$f"; then echo "  $f: the same bytes"
    else echo "  $f: DIFFERS"; same=0; fi
  done
  [ $same = 1 ] || { echo "release: not reproducible"; exit 1; }
fi
