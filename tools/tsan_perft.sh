#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# orza-perft's threads under ThreadSanitizer: builds orza-perft with -DORZA_TSAN=ON and counts
# published perft tables on several threads; any data race, or a count that differs, fails.
# Then the engine's modern search on four threads sharing its table (Hash 16, Threads 4), and
# two whole games between this engine on 2 and on 4 threads (Hash 16), every move checked by
# chess.js (tools/rating/uci_match.js, with the node modules of tests/uci_client).
#   tools/tsan_perft.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORZA_TSAN=ON -DORZA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target orza-perft orza >/dev/null
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
status=0
check() {  # FEN DEPTH THREADS EXPECTED
    local got
    got=$("$build/orza-perft" "$1" "$2" threads "$3") || { echo "tsan_perft: orza-perft failed on $1 (status $?)"; status=1; return; }
    if [ "$got" = "Nodes: $4" ]; then
        echo "ok: $1 depth $2 on $3 threads: $4"
    else
        echo "tsan_perft: $1 depth $2 on $3 threads gave '$got', expected $4"; status=1
    fi
}
check "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" 5 8 4865609
check "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" 4 4 4085603
check "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1" 5 3 674624
# Searches to a depth, on a clock and stopped, each answering a move; a race ends the engine
# with TSan's status.
modern=$(printf '%s\n' uci "setoption name OwnBook value false" "setoption name Hash value 16" \
  "setoption name Threads value 4" \
  "position startpos moves e2e4 c7c5" "go depth 9" \
  "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8" "go movetime 1500" \
  "ucinewgame" "position startpos" "go infinite" | { cat; sleep 5; echo stop; sleep 1; echo quit; } |
  "$build/orza" 2>&1) || { echo "tsan_perft: the engine on 4 threads failed (status $?): $modern"; status=1; }
if [ "$(grep -c '^bestmove [a-h][1-8][a-h][1-8]' <<<"$modern")" = 3 ]; then
    echo "ok: the modern search on 4 threads answered 3 searches"
else
    echo "tsan_perft: the modern search on 4 threads: $modern"; status=1
fi
# Whole games: a race ends an engine with TSan's report on standard error and status 66, which
# uci_match.js counts as a fault, as it does an illegal move, a hang or a crash; a loss on time
# is only a loss here (the sanitizer slows the engine).
if [ ! -d tests/uci_client/node_modules ]; then
    command -v npm >/dev/null || tools/apt_install.sh nodejs npm >/dev/null
    (cd tests/uci_client && npm ci --no-audit --no-fund --loglevel=error) >/dev/null
fi
if games=$(node tools/rating/uci_match.js --engine "$build/orza" --first "Hash=16,Threads=2,Move Overhead=50" \
             --second "Hash=16,Threads=4,Move Overhead=50" --games 2 --tc 10000 --inc 100 -j 2 --time-losses-allowed 2>&1); then
    echo "$games"; echo "ok: two whole games on 2 and 4 threads, every move legal, no race"
else
    echo "tsan_perft: games on 2 and 4 threads failed:"; echo "$games"; status=1
fi
exit $status
