#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# HoiChess as a rating opponent: without its start-up file, which opens its own opening book (rating
# lists play engines without their books), and with the hash sizes that file sets.
exec "${HOICHESS:-/usr/games/hoichess}" --norc --initcmd 'hash size 32M' --initcmd 'pawnhash size 4M' \
  --initcmd 'evalcache size 4M' "$@"
