#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the browser page into build-web/site: ORZA compiled to WebAssembly by Debian's
# emscripten from the same sources as build/orza (CMake with -DORZA_WEB=ON; book.txt packed
# beside it), the page's own files from web/site, and the board component and chess.js
# from npm.
#   web/build.sh        (needs emscripten and npm: apt-get install -y emscripten npm)
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-web
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

if ! command -v emcmake >/dev/null; then
  echo "build.sh: emcmake not found (apt-get install -y emscripten)" >&2
  exit 1
fi
# emcc's JavaScript passes need Debian's Node modules (acorn and others), which a Node.js not
# from Debian does not look for.
if [ -z "${NODE_PATH:-}" ]; then
  for dir in /usr/share/nodejs /usr/lib/nodejs; do
    if [ -d "$dir/acorn" ]; then export NODE_PATH=$dir; break; fi
  done
  [ -n "${NODE_PATH:-}" ] || echo "build.sh: Debian's acorn module not found; emcc may fail" >&2
fi

# The page's npm packages, pinned by web/package-lock.json; installed again when the lock
# file is newer than what is installed.
if [ ! -f web/node_modules/.package-lock.json ] ||
   [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi

emcmake cmake -S . -B "$out/engine" -DORZA_WEB=ON -DORZA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  >/dev/null
cmake --build "$out/engine" --target orza-web -j "$jobs"

site=$out/site
rm -rf "$site"
mkdir -p "$site/vendor/cm-chessboard/src/extensions" "$site/vendor/chess.js"
cp web/site/* "$site/"
# The licences of the code and of the book that the engine embeds, linked from the page.
cp LICENSE BOOK-LICENSE.md "$site/"
cp "$out"/engine/orza-web.{js,wasm,data} "$site/"
# emscripten's file packager names the packed book with a random UUID (a key for the browser's
# cache, which the page does not use): it is made the book's own checksum, so that the same
# sources build the same site (and the service worker's version below stays the same).
uuid=$(sha256sum "$site/orza-web.data" | cut -c1-32 |
       sed 's/\(.\{8\}\)\(.\{4\}\)\(.\{4\}\)\(.\{4\}\)/\1-\2-\3-\4-/')
if grep -q '"package_uuid":"' "$site/orza-web.js"; then
  sed -i -E "s/\"package_uuid\":\"[0-9a-f-]+\"/\"package_uuid\":\"$uuid\"/" "$site/orza-web.js"
fi
modules=web/node_modules
board=$modules/cm-chessboard
cp "$board/LICENSE" "$site/vendor/cm-chessboard/"
# Of the board's sources and assets, the ones the page uses.
cp -r "$board/src/Chessboard.js" "$board/src/lib" "$board/src/model" "$board/src/view" \
  "$site/vendor/cm-chessboard/src/"
for extension in markers promotion-dialog accessibility arrows; do
  mkdir -p "$site/vendor/cm-chessboard/src/extensions/$extension"
  cp "$board/src/extensions/$extension/"*.js "$site/vendor/cm-chessboard/src/extensions/$extension/"
done
for file in chessboard.css pieces/standard.svg extensions/markers/markers.css \
            extensions/markers/markers.svg extensions/promotion-dialog/promotion-dialog.css \
            extensions/arrows/arrows.css extensions/arrows/arrows.svg; do
  mkdir -p "$site/vendor/cm-chessboard/assets/$(dirname "$file")"
  cp "$board/assets/$file" "$site/vendor/cm-chessboard/assets/$file"
done
cp "$modules/chess.js/dist/esm/chess.js" "$modules/chess.js/LICENSE" "$site/vendor/chess.js/"
# The opening names' licence (GPL-2.0, as the ECO table they come from): its text beside them.
cp /usr/share/common-licenses/GPL-2 "$site/GPL-2.txt"

# The engine's levels, each by its measured rating, for the strength menu: the rows of
# strength_levels in search/strength.h.
node - search/strength.h "$site/levels.js" <<'JS'
const fs = require("fs");
const [source, target] = process.argv.slice(2);
const table = /strength_levels\[\] = \{([^;]*)\};/.exec(fs.readFileSync(source, "utf8"));
const levels = table ? [...table[1].matchAll(/\{\s*(\d+)\s*,/g)].map((m) => Number(m[1])) : [];
if (levels.length === 0) throw new Error(`no levels found in ${source}`);
fs.writeFileSync(target, "// Written by build.sh from search/strength.h: the engine's levels by their measured ratings.\n" +
  `export const LEVELS = ${JSON.stringify(levels)};\n`);
JS

# The service worker keeps every file of the site for a visit without the server; its version
# (a hash of the files) changes with any of them, which makes browsers take up the new build.
node - "$site" <<'JS'
const fs = require("fs"), path = require("path"), crypto = require("crypto");
const site = process.argv[2];
const files = [];
(function walk(dir) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name < b.name ? -1 : 1)) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(file);
    else files.push(path.relative(site, file));
  }
})(site);
const hash = crypto.createHash("sha256");
for (const f of files) if (f !== "sw.js") hash.update(f).update(fs.readFileSync(path.join(site, f)));
const list = ["./", ...files.filter((f) => f !== "sw.js")];
const sw = path.join(site, "sw.js");
const text = fs.readFileSync(sw, "utf8")
  .replace(/^const VERSION = .*$/m, `const VERSION = "${hash.digest("hex").slice(0, 16)}";`)
  .replace(/^const FILES = .*$/m, `const FILES = ${JSON.stringify(list)};`);
fs.writeFileSync(sw, text);
JS
echo "build.sh: the page is in $site ($(du -sh "$site" | cut -f1)); web/serve.sh serves it"
