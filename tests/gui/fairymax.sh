#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fairy-Max as the opponent in GUI matches. Debian's Fairy-Max 5.0b crashes now and then
# (SIGSEGV, depending on the address layout) on XBoard's "computer" command, which tells it
# nothing it needs, so that line is dropped on the way in. The exec keeps Fairy-Max itself as
# the process XBoard started, so the GUI's signals reach it directly.
exec "${FAIRYMAX:-/usr/games/fairymax}" "$@" < <(exec sed -u '/^computer[[:space:]]*$/d')
