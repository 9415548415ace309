#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The engine program's arguments: --version and --help print on standard output and exit 0;
# any other argument prints the help text on standard error and exits 2; without arguments the
# console starts as before.
#   tests/package/arguments.sh ENGINE VERSION
# ORZA_RUNNER, when set, is the command that runs ENGINE (tests/windows/wine.sh for orza.exe).
set -u
engine=$1
read -ra runner <<< "${ORZA_RUNNER:-}"
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# run ARGS...: exit status in $rc, the two streams in $work/out and $work/err.
run() { timeout 10 "${runner[@]}" "$engine" "$@" </dev/null >"$work/out" 2>"$work/err"; rc=$?; }

run --version
[ $rc = 0 ] || fail "--version: exit status $rc"
[ "$(cat "$work/out")" = "ORZA $version" ] || fail "--version printed: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "--version wrote to standard error"

run --help
[ $rc = 0 ] || fail "--help: exit status $rc"
grep -q '^Usage: orza \[--help | --version\]$' "$work/out" || fail "--help: no usage line"
grep -q 'book\.txt.*working directory' "$work/out" || fail "--help does not say where the book is read from"
grep -q 'share[/\\]games[/\\]orza$' "$work/out" || fail "--help does not name the data folder"
[ ! -s "$work/err" ] || fail "--help wrote to standard error"
# The search's options, in the help text and in the man page.
man=$(dirname "$0")/../../doc/orza.6
for option in Hash Threads "Clear Hash" "Move Overhead"; do
  grep -q "^  $option " "$work/out" || fail "--help does not name the option $option"
  grep -q "name $option type" "$man" || fail "the man page does not name the option $option"
done
cp "$work/out" "$work/help"

for args in "-x" "--helpx" "-h" "--version --help" "--help extra" ""; do
  if [ -z "$args" ]; then run ""; else read -ra words <<< "$args"; run "${words[@]}"; fi
  [ $rc = 2 ] || fail "\"$args\": exit status $rc, not 2"
  [ ! -s "$work/out" ] || fail "\"$args\" wrote to standard output"
  tail -n +3 "$work/err" | cmp -s - "$work/help" || fail "\"$args\": standard error is not the help text"
  head -n 1 "$work/err" | grep -q '^orza: ' || fail "\"$args\": no first line naming the fault"
done

out=$(echo bye | timeout 10 "${runner[@]}" "$engine" 2>&1)
grep -q '^"help" displays a list of commands\.$' <<< "$out" || fail "without arguments the console did not start"
grep -q 'Share and enjoy!' <<< "$out" || fail "the console did not end at bye"

[ $status = 0 ] && echo "arguments: PASS"
exit $status
