#!/usr/bin/env bash
# The browser page's step of continuous integration: installs emscripten and Chromium from
# Debian and the npm packages (npm ci), builds the page (tools/web/build.sh), checks that its
# engine searches as ENGINE does (the same lines and node counts at depth 4 from three
# positions), and plays two games in headless Chromium (tests/web/play_games.mjs).
#   tools/web/ci.sh [ENGINE]      (default build/orza, built here when missing)
# Installs what it needs (as root, as CI runs).
set -u
cd "$(dirname "$0")/../.."
engine=${1:-build/orza}
out=build-web
mkdir -p "$out"

packages=(emscripten chromium)
command -v npm >/dev/null || packages+=(nodejs npm)
echo "installing ${packages[*]}"
tools/apt_install.sh "${packages[@]}" || { echo "web step: could not install ${packages[*]}"; exit 1; }

for dir in tools/web tests/web; do
  if ! (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) >"$out/npm.log" 2>&1; then
    cat "$out/npm.log"
    echo "web step: npm ci failed in $dir"
    exit 1
  fi
done

if [ ! -x "$engine" ]; then
  echo "building $engine"
  if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release &&
         cmake --build build -j 8 --target orza; } >"$out/engine-build.log" 2>&1; then
    cat "$out/engine-build.log"
    echo "web step: could not build $engine"
    exit 1
  fi
fi
if ! tools/web/build.sh >"$out/build.log" 2>&1; then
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
run node tests/web/play_games.mjs "$out/screenshot.png"
echo "web step: $passed passed, $failed failed"
[ "$failed" = 0 ]
