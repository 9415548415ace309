#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (clang++) and runs each one for SECONDS, all at the same time.
#   tools/fuzz.sh [SECONDS] [TARGET...]        default: 60 s; console xboard uci fen book
# Each target starts from its seed corpus in tests/fuzz/corpus/TARGET and grows a working corpus
# in BUILD/corpus/TARGET; a crash, invariant failure or slow input is saved in
# BUILD/artifacts/TARGET/ and makes the script fail. Logs: BUILD/logs/TARGET.log.
# BUILD is build-fuzz unless FUZZ_BUILD names another directory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-console xboard uci fen book}
build=$(realpath -m "${FUZZ_BUILD:-$root/build-fuzz}")

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DORZA_FUZZ=ON -DORZA_TESTS=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
names=()
for t in $targets; do names+=("fuzz_$t"); done
cmake --build "$build" -j "$(nproc)" --target "${names[@]}"

declare -A pids
for t in $targets; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t" "$build/logs"
  # -timeout: any single input that runs longer than 10 s counts as a failure.
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -error_exitcode=77 -timeout_exitcode=78 -print_final_stats=1 \
      -dict="$root/tests/fuzz/dict/$t.dict" -artifact_prefix="$build/artifacts/$t/" \
      "$build/corpus/$t" "$root/tests/fuzz/corpus/$t" > "$build/logs/$t.log" 2>&1 &
  pids[$t]=$!
done

status=0
for t in $targets; do
  if wait "${pids[$t]}"; then result=ok; else result="FAILED (exit $?)"; status=1; fi
  log="$build/logs/$t.log"
  last=$(grep -aE '^#[0-9]+' "$log" | tail -n 1 | sed -E 's/ +/ /g' || true)
  runs=$(grep -aE '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
  echo "$t: $result; ${runs:-?} executions; last: $last"
  [ "$result" = ok ] || { grep -a -m 5 -E 'ERROR|invariant|SUMMARY' "$log" || true; ls "$build/artifacts/$t"; }
done
exit $status
