#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Speed report: builds the engine with the default (release) settings in its own build directory
# and prints, in one run:
#   (a) instructions per bench node under callgrind (whole run / (3 x the "Nodes:" figure)),
#   (b) the bench's nodes per second from a normal run,
#   (c) orza-perft leaves per second of the start position to depth 6 (one thread), and
#       instructions per leaf to depth 5 under callgrind,
#   (d) the same perft through stockfish ("go perft 6") and the ratio of the two speeds, both
#       whole processes and net of each program's start-up (a depth 1 run), the two programs
#       timed in turn RUNS times and the medians taken,
#   (e) orza-perft's start-up (wall time of a depth 1 run) and peak resident memory (depth 6),
# then the callgrind top functions of the bench and of the perft.
#   tools/speed_report.sh [BUILD_DIR]      (default: build-speed-report beside this script's tree)
# Environment: CORE (default 0) pins every timed run to one core with taskset; RUNS (default 5)
# is the number of perft runs of each program; TOP (default 25) is the number of functions
# listed; SKIP_CALLGRIND=1 leaves out the callgrind runs.
set -euo pipefail
here=$(realpath "$(dirname "$0")")
src=$(dirname "$here")
build=$(realpath -m "${1:-$src/build-speed-report}")
core=${CORE:-0}
runs=${RUNS:-5}
top=${TOP:-25}
startpos="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

need() { command -v "$1" >/dev/null 2>&1; }
if ! need valgrind && [ "${SKIP_CALLGRIND:-0}" != 1 ]; then
  apt-get install -y -qq valgrind >/dev/null
fi
stockfish=$(command -v stockfish || true)
[ -z "$stockfish" ] && [ -x /usr/games/stockfish ] && stockfish=/usr/games/stockfish
if [ -z "$stockfish" ]; then
  apt-get install -y -qq stockfish >/dev/null || { apt-get update -qq && apt-get install -y -qq stockfish >/dev/null; }
  stockfish=$(command -v stockfish || echo /usr/games/stockfish)
fi

cmake -S "$src" -B "$build" -DORZA_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 >/dev/null
engine=$build/orza
perft=$build/orza-perft

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin() { if need taskset; then taskset -c "$core" "$@"; else "$@"; fi; }
now_ns() { date +%s%N; }

# (b) bench at full speed, in an empty directory (no book).
(cd "$work" && echo bench | pin "$engine" > bench.txt)
bench_nodes=$(sed -n 's/^Nodes: \([0-9]*\)$/\1/p' "$work/bench.txt")
bench_nps=$(sed -n 's/^Nodes per second: \([0-9]*\).*/\1/p' "$work/bench.txt")
bench_best=$(sed -n 's/^Best time: \([0-9]*\) ms$/\1/p' "$work/bench.txt")
# The engine's start-up (best of ten runs of "quit", whole process) and its peak resident
# memory over the bench.
engine_start_ms=$(for _ in $(seq 10); do
  t0=$(now_ns); (cd "$work" && echo quit | pin "$engine" > /dev/null); t1=$(now_ns)
  echo $(( (t1 - t0) / 100000 ))
done | sort -n | head -1 | awk '{ printf "%.1f", $1 / 10 }')
engine_rss="-"
if [ -x /usr/bin/time ]; then
  engine_rss=$(cd "$work" && echo bench | pin /usr/bin/time -f '%M' "$engine" 2>&1 >/dev/null | tail -1)
fi

# (c), (d) perft 6 of the start position, orza-perft and stockfish in turn on the same core, each
# timed as a whole process; a depth 1 run of each gives its start-up.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
time_ms() {  # time_ms OUTFILE COMMAND...: runs the command pinned, output to OUTFILE, prints ms
  local out=$1 t0 t1
  shift
  t0=$(now_ns)
  pin "$@" > "$out"
  t1=$(now_ns)
  echo $(( (t1 - t0) / 1000000 ))
}
printf 'position startpos\ngo perft 6\nquit\n' > "$work/sf6.in"
printf 'position startpos\ngo perft 1\nquit\n' > "$work/sf1.in"
: > "$work/perft_ms"; : > "$work/sf_ms"; : > "$work/perft1_ms"; : > "$work/sf1_ms"
for _ in $(seq "$runs"); do
  time_ms "$work/perft.txt" "$perft" "$startpos" 6 >> "$work/perft_ms"
  time_ms "$work/sf.txt" "$stockfish" < "$work/sf6.in" >> "$work/sf_ms"
  time_ms /dev/null "$perft" "$startpos" 1 >> "$work/perft1_ms"
  time_ms /dev/null "$stockfish" < "$work/sf1.in" >> "$work/sf1_ms"
done
perft_leaves=$(sed -n 's/^Nodes: //p' "$work/perft.txt")
sf_leaves=$(sed -n 's/^Nodes searched: //p' "$work/sf.txt")
perft_ms=$(median < "$work/perft_ms"); sf_ms=$(median < "$work/sf_ms")
perft1_ms=$(median < "$work/perft1_ms"); sf1_ms=$(median < "$work/sf1_ms")
rate() { awk -v n="$1" -v ms="$2" 'BEGIN { printf "%d", n * 1000 / (ms > 0 ? ms : 1) }'; }
perft_nps=$(rate "$perft_leaves" "$perft_ms")
sf_nps=$(rate "$sf_leaves" "$sf_ms")
perft_net_nps=$(rate "$perft_leaves" "$(awk -v a="$perft_ms" -v b="$perft1_ms" 'BEGIN { print a - b }')")
sf_net_nps=$(rate "$sf_leaves" "$(awk -v a="$sf_ms" -v b="$sf1_ms" 'BEGIN { print a - b }')")
perft_rss="-"
if [ -x /usr/bin/time ]; then
  perft_rss=$(pin /usr/bin/time -f '%M' "$perft" "$startpos" 6 2>&1 >/dev/null | tail -1)
fi

# (a) and the perft 5 instruction count under callgrind.
ipn="-"; ipl="-"
if [ "${SKIP_CALLGRIND:-0}" != 1 ]; then
  (cd "$work" && echo bench | valgrind --tool=callgrind --callgrind-out-file="$work/bench.cg" \
     "$engine" > bench_cg.txt 2> bench_cg.err)
  bench_ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/bench_cg.err")
  [ -z "$bench_ir" ] && bench_ir=$(sed -n 's/^summary: \([0-9]*\).*/\1/p' "$work/bench.cg")
  cg_nodes=$(sed -n 's/^Nodes: \([0-9]*\)$/\1/p' "$work/bench_cg.txt")
  ipn=$(awk -v i="$bench_ir" -v n="$cg_nodes" 'BEGIN { printf "%.1f", i / (3 * n) }')
  valgrind --tool=callgrind --callgrind-out-file="$work/perft.cg" "$perft" "$startpos" 5 \
    > "$work/perft_cg.txt" 2> "$work/perft_cg.err"
  perft_ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/perft_cg.err")
  [ -z "$perft_ir" ] && perft_ir=$(sed -n 's/^summary: \([0-9]*\).*/\1/p' "$work/perft.cg")
  perft5=$(sed -n 's/^Nodes: //p' "$work/perft_cg.txt")
  ipl=$(awk -v i="$perft_ir" -v n="$perft5" 'BEGIN { printf "%.1f", i / n }')
fi

ratio=$(awk -v a="$perft_nps" -v b="$sf_nps" 'BEGIN { printf "%.3f", a / b }')
net_ratio=$(awk -v a="$perft_net_nps" -v b="$sf_net_nps" 'BEGIN { printf "%.3f", a / b }')
echo "== speed report ($(git -C "$src" rev-parse --short HEAD 2>/dev/null || echo '?'), core $core)"
printf '%-44s %s\n' "bench nodes (per search)" "$bench_nodes"
printf '%-44s %s\n' "engine start-up, peak resident in the bench" "$engine_start_ms ms, $engine_rss KB"
printf '%-44s %s\n' "(a) instructions per bench node" "$ipn${bench_ir:+  ($bench_ir / (3 x $cg_nodes))}"
printf '%-44s %s\n' "(b) bench nodes per second" "$bench_nps  (best time $bench_best ms)"
printf '%-44s %s\n' "(c) orza-perft startpos 6 leaves per second" "$perft_nps  ($perft_leaves leaves, median $perft_ms ms of $runs)"
printf '%-44s %s\n' "    net of start-up" "$perft_net_nps"
printf '%-44s %s\n' "    instructions per perft-5 leaf" "$ipl${perft_ir:+  ($perft_ir / $perft5)}"
printf '%-44s %s\n' "(d) stockfish perft 6 leaves per second" "$sf_nps  ($sf_leaves leaves, median $sf_ms ms of $runs)"
printf '%-44s %s\n' "    net of start-up" "$sf_net_nps"
printf '%-44s %s\n' "    orza / stockfish" "$ratio  (net of start-up: $net_ratio)"
printf '%-44s %s\n' "(e) orza-perft start-up, peak resident" "$perft1_ms ms (depth 1), $perft_rss KB (depth 6)"
if [ "${SKIP_CALLGRIND:-0}" != 1 ]; then
  echo
  echo "== callgrind top functions: bench (self instructions)"
  callgrind_annotate --inclusive=no "$work/bench.cg" 2>/dev/null | grep -E '^ *[0-9,]+ ' | head -n "$top"
  echo
  echo "== callgrind top functions: perft 5 (self instructions)"
  callgrind_annotate --inclusive=no "$work/perft.cg" 2>/dev/null | grep -E '^ *[0-9,]+ ' | head -n "$top"
fi
