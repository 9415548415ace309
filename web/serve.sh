#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Serves the page that web/build.sh built (build-web/site) on 127.0.0.1 only.
#   web/serve.sh [PORT]     (default 8000)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "serve.sh: the port must be a number from 1 to 65535, not '$port'" >&2
  exit 2
fi
site=build-web/site
if [ ! -f "$site/index.html" ]; then
  echo "serve.sh: $site is not built yet: run web/build.sh" >&2
  exit 1
fi
echo "ORZA in a browser: http://127.0.0.1:$port/  (Ctrl-C stops the server)"
# Python's server gives .wasm files the type application/wasm that browsers ask for. HTTP/1.1
# keeps each connection for the next file (the page's modules are some thirty files): with
# HTTP/1.0 every file waited for a connection of its own.
exec python3 -u -m http.server "$port" --bind 127.0.0.1 --directory "$site" --protocol HTTP/1.1
