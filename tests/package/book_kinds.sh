#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The engine program with a "book.txt" that is no regular file: a FIFO (with no writer), a link
# to /dev/zero and a directory must each give "Opening book missing." at once, and the program
# must end at "bye" within a second.
#   tests/package/book_kinds.sh ENGINE
# ORZA_RUNNER, when set, is the command that runs ENGINE (tests/windows/wine.sh for orza.exe).
set -u
engine=$(realpath "$1")
read -ra runner <<< "${ORZA_RUNNER:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for kind in fifo device directory; do
  dir="$work/$kind"
  mkdir "$dir"
  case $kind in
    fifo) mkfifo "$dir/book.txt" ;;
    device) ln -s /dev/zero "$dir/book.txt" ;;
    directory) mkdir "$dir/book.txt" ;;
  esac
  began=$(date +%s%N)
  out=$(cd "$dir" && echo bye | timeout 5 "${runner[@]}" "$engine" 2>&1)
  rc=$?
  ms=$((($(date +%s%N) - began) / 1000000))
  if [ $rc != 0 ]; then
    echo "$kind: exit status $rc after $ms ms (124: still running after 5 s)"; status=1
  elif ! grep -qx 'Opening book missing.' <<< "$out"; then
    echo "$kind: no \"Opening book missing.\" line:"; echo "$out"; status=1
  elif [ $ms -ge 1000 ]; then
    echo "$kind: took $ms ms"; status=1
  else
    echo "$kind: missing, $ms ms"
  fi
done
exit $status
