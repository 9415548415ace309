#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Masks the fields of a session's output that depend on the clock (and the banner's credit line).
awk 'NR==2{l2=$0} NR==3{l3=$0} NR==4 && l2 ~ /\(ORZA\)$/ && l3 ~ /^version /{print "<credit line>"; next} {print}' "$1" | sed -E \
  -e 's/^(-?[0-9]+ -?[0-9]+ )-?[0-9]+( -?[0-9]+)( |$)/\1<t>\2\3/' \
  -e 's/^Time: -?[0-9]+ ms$/Time: <ms> ms/' -e 's/^Best time: -?[0-9]+ ms$/Best time: <ms> ms/' \
  -e 's/^Nodes per second: .*$/Nodes per second: <masked>/' \
  -e 's/^(info depth -?[0-9]+ (multipv [0-9]+ )?score (cp|mate) -?[0-9]+ (lowerbound )?)time -?[0-9]+ (nodes -?[0-9]+ )nps -?[0-9]+/\1time <t> \5nps <nps>/'
