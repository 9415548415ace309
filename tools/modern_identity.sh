#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whether two builds search the same with the modern search: `go depth N` at Hash 16 on one
# thread, on the five middlegames of doc/speed.md and some endgames and tactical positions; the
# output must be the same line for line but for the time and nps fields.
#   tools/modern_identity.sh BASE NEW [DEPTH] [CORES]
# DEPTH: 14 by default (endgames search four plies deeper); CORES: a taskset list, 0 by default.
set -euo pipefail
base=$1 new=$2 depth=${3:-14} cores=${4:-0}
fens=(
    # The middlegames of doc/speed.md.
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8"
    "r2q1rk1/pp1nbppp/2p1pn2/3p4/2PP1B2/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8"
    "r1bqk2r/pp2bppp/2nppn2/8/3NP3/2N1B3/PPP1BPPP/R2QK2R w KQkq - 0 8"
    "r1bq1rk1/ppp1npbp/3p1np1/3Pp3/2P1P3/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 9"
    "r2qkb1r/pp1n1ppp/2p1pn2/3p1b2/2PP4/1QN1PN2/PP3PPP/R1B1KB1R w KQkq - 0 7"
    # Tactical: castling both ways, promotions, en passant, sacrifices, a mate.
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1"
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 1"
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"
    # Endgames: rooks and pawns, pawns alone, a lone bishop, bishops of opposite colours.
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1"
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1"
    "8/5k2/4p3/3b4/8/2B1KP2/8/8 w - - 0 1"
    "8/3k4/8/8/3B4/8/3K4/8 w - - 0 1"
)
run() {  # engine fen depth
    printf 'uci\nsetoption name Hash value 16\nsetoption name Threads value 1\nsetoption name OwnBook value false\nposition fen %s\ngo depth %s\nisready\n' \
        "$2" "$3" | taskset -c "$cores" "$1" | sed -E 's/ (time|nps) [0-9]+//g'
}
status=0
for f in "${fens[@]}"; do
    d=$depth
    [[ $(tr -cd 'pnbrqPNBRQ' <<<"${f%% *}" | wc -c) -le 6 ]] && d=$((depth + 6))
    a=$(run "$base" "$f" "$d")
    b=$(run "$new" "$f" "$d")
    last=$(grep "^info depth " <<<"$b" | tail -1 | grep -o "depth [0-9]*\|nodes [0-9]*" | tr "\n" " " || true)
    if [[ "$a" == "$b" ]]; then
        echo "same      $last $f"
    else
        echo "DIFFERENT d$d $f"
        diff <(echo "$a") <(echo "$b") | head -6
        status=1
    fi
done
exit $status
