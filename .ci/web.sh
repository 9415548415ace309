#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The browser page's step of continuous integration: installs emscripten, Chromium and Firefox
# ESR from Debian and the npm packages (npm ci), builds the page (web/build.sh), checks
# that its engine searches as ENGINE does (the same lines and node counts at depth 4 from three
# positions) and that it reads FEN set-ups as the engine's reader does (orza-perft beside
# ENGINE), then, in headless Chromium and in Firefox ESR, plays two games
# (tests/web/play_games.mjs), tries each feature of the page (tests/web/page_features.mjs,
# tests/web/page_more.mjs) and the faults players met (tests/web/page_faults.mjs, axe-core among
# them); then Lighthouse in Chromium, as a phone and as a desktop (tests/web/lighthouse.mjs).
#   .ci/web.sh [ENGINE]      (default build/orza, built here with orza-perft when missing)
# Installs what it needs (as root, as CI runs).
set -u
cd "$(dirname "$0")/.." || exit 1
engine=${1:-build/orza}
perft=$(dirname "$engine")/orza-perft
out=build-web
mkdir -p "$out"

packages=(emscripten chromium firefox-esr)
command -v npm >/dev/null || packages+=(nodejs npm)
echo "installing ${packages[*]}"
tools/apt_install.sh "${packages[@]}" || { echo "web step: could not install ${packages[*]}"; exit 1; }

for dir in web tests/web; do
  if ! (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) >"$out/npm.log" 2>&1; then
    cat "$out/npm.log"
    echo "web step: npm ci failed in $dir"
    exit 1
  fi
done

if [ ! -x "$engine" ] || [ ! -x "$perft" ]; then
  echo "building $engine and $perft"
  if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release &&
         cmake --build build -j 8 --target orza orza-perft; } >"$out/engine-build.log" 2>&1; then
    cat "$out/engine-build.log"
    echo "web step: could not build $engine"
    exit 1
  fi
fi
if ! web/build.sh >"$out/build.log" 2>&1; then
  cat "$out/build.log"
  echo "web step: the page did not build"
  exit 1
fi
tail -1 "$out/build.log"

passed=0
failed=0
run() {
  echo "== $*"
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
run node tests/web/same_search.mjs "$engine"
run node tests/web/set_ups.mjs "$perft"
for browser in chromium firefox; do
  run node tests/web/play_games.mjs --browser "$browser" "$out/screenshot-$browser.png"
  run node tests/web/page_features.mjs --browser "$browser"
  run node tests/web/page_more.mjs --browser "$browser"
  run node tests/web/page_faults.mjs --browser "$browser"
done
run node tests/web/lighthouse.mjs
echo "web step: $passed passed, $failed failed"
[ "$failed" = 0 ]
