# SPDX-License-Identifier: MIT
# The verdict of tests/gui/scid_analysis.sh, from the files it gathered, in this order:
#   results.tsv  ID LEGAL MOVES FEN   Scid's move rules on each request (see the script)
#   steps.tsv    STEP KEY TIME        when Scid's windows were read at each step
#   states.tsv   state STEP RECORD... what Scid showed then (scid_probe.tcl's state records)
#   xboard.tsv, uci.tsv               the engines' logs split by engine_lines.awk
# Prints "problem", "info" and one "summary" line, tab-separated; -v ended=TIME is when the
# script ended the engines that were still running.

function fen4(f,   a) { split(f, a, " "); return a[1] " " a[2] " " a[3] " " a[4] }
function legal(id) { return (id in res_legal) && res_legal[id] == res_moves[id] && res_legal[id] > 0 }
function label(s,   n, side, last) {
    n = st_number[s]; side = st_side[s]; last = st_last[s]
    if (last == "" || last == "-") return "the initial position"
    return side == "black" ? "after " n "." last : "after " (n - 1) "..." last
}
# The last position of engine e whose "go" came before time t.
function position_at(e, t,   i, found) {
    found = 0
    for (i = 1; i <= npos[e]; i++) if (pos_go[e, i] <= t) found = i
    return found
}

FNR == 1 { file++ }
file == 1 { res_legal[$1] = $2; res_moves[$1] = $3; res_fen[$1] = $4; next }
file == 2 { steps[++nsteps] = $1; step_time[$1] = $3; next }
file == 3 {
    s = $2
    if ($3 == "fen") st_fen[s] = $4
    else if ($3 == "move") { st_number[s] = $4; st_side[s] = $5; st_last[s] = $6 }
    else if ($3 == "window") win_kind[s, $4] = $5
    else if ($3 == "shown" && win_kind[s, $4] == "xboard") {
        k = ++shown[s, "x"]; shown_text[s, "x", k] = $5
        shown_id[s, "x", k] = "shown" s "_" $4 "_" k
    }
    else if ($3 == "pv" && win_kind[s, $4] == "uci") {
        k = ++shown[s, "u"]; shown_text[s, "u", k] = $6 " " $7 " " $8
        shown_id[s, "u", k] = "shown" s "_" $4 "_" $5
    }
    next
}
file == 4 || file == 5 {
    e = (file == 4) ? "x" : "u"
    if ($1 == "pos") { npos[e] = $2; pos_changed[e, $2] = $3; pos_go[e, $2] = $4; pos_text[e, $2] = $5 }
    else if ($1 == "line") {
        i = $2; nl = ++lines[e, i]
        line_kind[e, i, nl] = $3; line_time[e, i, nl] = $4
        line_text[e, i, nl] = $5 " " $7 " " $8; line_id[e, i, nl] = e "line" FNR
        if ($3 == "own" && !((e, i) in first_own)) first_own[e, i] = $4
        last_first[e, i] = $8; sub(/ .*/, "", last_first[e, i])
    }
    else if ($1 == "book") book[e, $2] = 1
    else if ($1 == "best") { best[e, $2] = $5; best_time[e, $2] = $3; best_stop[e, $2] = $4 }
    else if ($1 == "move") { moves[e, $2, $3]++; move_time[e, $2, $3] = $4; move_text[e, $2, $3] = $5 }
    else if ($1 == "quit") quit[e] = $2
    else if ($1 == "end") end_time[e] = $2
    next
}

END {
    name["x"] = "XBoard"; name["u"] = "UCI"
    for (si = 1; si <= nsteps; si++) {
        s = steps[si]; t = step_time[s]; where = "step " s " (" label(s) ")"
        for (ei = 1; ei <= 2; ei++) {
            e = ei == 1 ? "x" : "u"
            i = position_at(e, t)
            if (i == 0) { printf "problem\t%s, %s: Scid had sent no position\n", where, name[e]; bad[e]++; continue }
            sent = res_fen[e "pos" i]
            if (fen4(sent) != fen4(st_fen[s]))
                printf "problem\t%s, %s: Scid shows %s but had sent ORZA %s\n", where, name[e], st_fen[s], sent == "" ? pos_text[e, i] : sent
            own = 0; stale = 0; late = 0; wrong = ""; example = ""
            for (k = 1; k <= lines[e, i]; k++) {
                if (line_time[e, i, k] > t) break
                if (line_kind[e, i, k] == "own") {
                    if (legal(line_id[e, i, k])) own++
                    else if (wrong == "") wrong = line_text[e, i, k]
                } else if (line_kind[e, i, k] == "stale") {
                    stale++; if (example == "") example = line_text[e, i, k]
                } else late++
            }
            late_lines[e] += late; stale_lines[e] += stale
            if (moves[e, i, "stale"] > 0) {
                printf "problem\t%s, %s: ORZA played %s from the search of an earlier position after Scid's \"new\"\n", where, name[e], move_text[e, i, "stale"]
            }
            problem = ""
            if (wrong != "") problem = problem "; a line of its own that is not legal here: \"" wrong "\""
            if (own == 0) {
                if (e == "u" && book[e, i]) { problem = problem "; only \"info string book move\", no analysis"; book_only++ }
                else problem = problem "; no line of its own search"
            }
            if (stale > 0) problem = problem sprintf("; %d stale lines of an earlier position's search (first: \"%s\")", stale, example)
            # What the window showed at the end of the step.
            nshown = shown[s, e]; shown_bad = 0; bad_text = ""
            for (k = 1; k <= nshown; k++)
                if (!legal(shown_id[s, e, k])) { shown_bad++; if (bad_text == "") bad_text = shown_text[s, e, k] }
            if (nshown == 0) problem = problem "; the window showed no line"
            else if (shown_bad > 0) problem = problem sprintf("; the window showed %d of %d lines not legal here (\"%s\")", shown_bad, nshown, bad_text)
            if (problem != "") { bad[e]++; printf "problem\t%s, %s: %s\n", where, name[e], substr(problem, 3) }
            else good[e]++
        }
    }
    # UCI: "stop" answered at once, with a legal move; whether it is the move of the last line.
    slow = 0; other = 0
    for (i = 1; i <= npos["u"]; i++) {
        if (!(("u", i) in best)) continue
        if (best_stop["u", i] != "-" && best_time["u", i] - best_stop["u", i] > 1.0) {
            slow++
            printf "problem\tUCI: bestmove came %.1f s after \"stop\" for position %d\n", best_time["u", i] - best_stop["u", i], i
        }
        # (The answer to the "stop" of the quitting came after the check.)
        if ((("ubest" i) in res_legal) && !legal("ubest" i)) printf "problem\tUCI: bestmove %s is not legal in position %d (%s)\n", best["u", i], i, pos_text["u", i]
        if (lines["u", i] > 0 && best["u", i] != last_first["u", i]) other++
    }
    if (npos["u"] > 0)
        printf "info\tUCI: %d of %d bestmove answers differ from the first move of the last line before them\n", other, npos["u"]
    # Quitting: each engine's output must close within 2 s of "quit".
    for (ei = 1; ei <= 2; ei++) {
        e = ei == 1 ? "x" : "u"
        if (!(e in quit)) { printf "problem\t%s: Scid sent no \"quit\"\n", name[e]; quit_bad = quit_bad " " name[e]; continue }
        if (e in end_time) took = end_time[e] - quit[e]
        if (!(e in end_time) || took > 2.0) {
            quit_bad = quit_bad " " name[e]
            if (!(e in end_time) || end_time[e] >= ended - 0.5)
                printf "problem\t%s: ORZA was still running %.1f s after \"quit\" and was ended by the script\n", name[e], ended - quit[e]
            else printf "problem\t%s: ORZA ended %.1f s after \"quit\"\n", name[e], took
        } else printf "info\t%s: ORZA ended %.2f s after \"quit\"\n", name[e], took
    }
    # How soon a new position got its first line: from Scid's "new" (XBoard) or "stop" (UCI).
    for (ei = 1; ei <= 2; ei++) {
        e = ei == 1 ? "x" : "u"; count = 0; sum = 0; most = 0
        for (i = 2; i <= npos[e]; i++) {
            if (!((e, i) in first_own)) continue
            d = first_own[e, i] - pos_changed[e, i]; count++; sum += d; if (d > most) most = d
        }
        if (count > 0)
            printf "info\t%s: from Scid's \"%s\" to ORZA's first line for the new position: mean %.3f s, longest %.3f s (%d positions)\n", name[e], e == "x" ? "new" : "stop", sum / count, most, count
    }
    printf "info\tXBoard: %d stale lines, %d late lines (printed within 0.5 s of a change) over %d steps\n", stale_lines["x"], late_lines["x"], nsteps
    s = sprintf("%d positions; XBoard: lines of its own, none stale, for %d; UCI: analysis for %d", nsteps, good["x"] + 0, good["u"] + 0)
    if (book_only > 0) s = s sprintf(" (%d answered only \"info string book move\")", book_only)
    if (stale_lines["x"] > 0) s = s sprintf("; %d stale XBoard lines", stale_lines["x"])
    if (quit_bad != "") s = s ";" quit_bad " still running after quit"
    printf "summary\t%s\n", s
}
