#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Regenerates book.txt at the top of the repository from the ECO table of
# Debian's scid-data package (see BOOK-LICENSE.md).
#
#   tools/book/make_book.sh                        # full run, engine filter included
#   ORZA_BOOK_NO_CHECK=1 tools/book/make_book.sh   # without the engine filter
#
# Steps: install scid-data if its ECO table is missing, install the pinned
# chess.js (npm ci) if needed, turn every ECO entry into one line of
# coordinate moves, keep only the lines build/orza-bookcheck accepts (built
# on demand), check the format of every line and write book.txt.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
eco=/usr/share/scid/data/scid.eco
checker="$top/build/orza-bookcheck"
out="$top/book.txt"

die() { echo "make_book: error: $*" >&2; exit 1; }
say() { echo "make_book: $*" >&2; }

if [[ ! -r $eco ]]; then
  say "$eco missing, installing scid-data"
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || die "need root (or sudo) to install scid-data"
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y scid-data
  [[ -r $eco ]] || die "scid-data installed but $eco is not there"
fi

command -v node >/dev/null || die "node is not installed"
if [[ ! -d $here/node_modules/chess.js ]]; then
  say "installing chess.js (npm ci)"
  (cd "$here" && npm ci --no-audit --no-fund) >&2
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

node "$here/eco_to_lines.mjs" "$eco" >"$tmp/lines.txt"
candidates=$(wc -l <"$tmp/lines.txt")

if [[ ${ORZA_BOOK_NO_CHECK:-} == 1 ]]; then
  say "WARNING: ORZA_BOOK_NO_CHECK=1, the lines are NOT checked by the engine;"
  say "WARNING: rerun without it once build/orza-bookcheck can be built"
  cp "$tmp/lines.txt" "$tmp/book.txt"
else
  if [[ ! -x $checker ]]; then
    say "building orza-bookcheck"
    if ! (cd "$top" && cmake -S . -B build -DCMAKE_BUILD_TYPE=Release &&
          cmake --build build --target orza-bookcheck) >&2; then
      die "could not build build/orza-bookcheck (set ORZA_BOOK_NO_CHECK=1 to skip the engine check)"
    fi
    [[ -x $checker ]] || die "the build did not produce $checker"
  fi
  "$checker" <"$tmp/lines.txt" >"$tmp/book.txt" || die "orza-bookcheck failed"
  # The filter may only drop lines, never change or reorder them.
  awk 'NR == FNR { if (!($0 in at)) at[$0] = FNR; next }
       !($0 in at) || at[$0] <= last { print "line " FNR ": " $0; exit 1 }
       { last = at[$0] }' "$tmp/lines.txt" "$tmp/book.txt" >"$tmp/odd" ||
    die "orza-bookcheck wrote a line that is not a candidate or out of order: $(cat "$tmp/odd")"
  kept=$(wc -l <"$tmp/book.txt")
  say "orza-bookcheck kept $kept of $candidates lines, rejected $((candidates - kept))"
fi

# Every line: moves like e2e4 or e7e8q, one blank between them, nothing else.
move='[a-h][1-8][a-h][1-8][qrbn]?'
bad=$(grep -nvE "^$move( $move)*\$" "$tmp/book.txt" | head -5 || true)
[[ -z $bad ]] || die "malformed lines:"$'\n'"$bad"
lines=$(wc -l <"$tmp/book.txt")
[[ $lines -gt 0 ]] || die "no lines left for the book"
[[ -z $(tail -c1 "$tmp/book.txt") ]] || die "book does not end with a newline"
maxplies=$(awk 'NF > m { m = NF } END { print m }' "$tmp/book.txt")

mv "$tmp/book.txt" "$out"
say "wrote $out: $lines lines, longest line $maxplies plies"
