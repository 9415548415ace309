# SPDX-License-Identifier: MIT
# Reads an engine_log.sh log of an analysing GUI and splits it into the positions the GUI sent
# and the engine's lines, each assigned to the position the GUI had sent last when it came.
#
#   awk -v protocol=xboard|uci [-v grace=SECONDS (default 0.5)] -f engine_lines.awk LOG
#
# Prints tab-separated records:
#   pos  I  CHANGED  GO  POSITION  position I as a UCI position command (XBoard's "setboard FEN"
#                                 as "position fen FEN"); CHANGED is when the GUI took the
#                                 analysis off the old position ("new", "exit" or "stop"; GO
#                                 for the first position), GO when it sent "go" or "analyze"
#   line I  KIND  TIME  DEPTH  MULTIPV  SCORE  PV
#                                 a line with moves; KIND: "own" (its search began after the
#                                 "go" of position I: the line's time field counts from the
#                                 start of its search), "stale" (a search begun earlier, still
#                                 printing more than GRACE seconds after the change) or "late"
#                                 (the same within GRACE: printed before the engine could have
#                                 read the change)
#   book I  TIME                  UCI "info string book move"
#   best I  TIME  STOPPED  MOVE   UCI bestmove; STOPPED is when "stop" was sent ("-": none)
#   move I  KIND  TIME  MOVE      XBoard "move" (of the search of the last line before it)
#   quit TIME                     "quit" sent
#   end TIME                      the engine's output closed

BEGIN { if (grace == "") grace = 0.5; tolerance = 0.1; n = 0; last_kind = "own" }

function kind(t, elapsed) {
    if (t - elapsed >= go_time[n] - tolerance) return "own"
    return (t - changed[n] <= grace) ? "late" : "stale"
}

{
    t = $1; dir = $2
    text = $0
    sub(/^[^ ]+ [^ ]+ ?/, "", text)
    nw = split(text, w, " ")
}

dir == "-" { printf "end\t%s\n", t; next }

dir == ">" {
    if (w[1] == "quit") { printf "quit\t%s\n", t; next }
    if (protocol == "xboard" && (w[1] == "new" || w[1] == "exit")) change = t
    else if (protocol == "uci" && w[1] == "stop") { change = t; stopped = t }
    else if (w[1] == "setboard") { position = text; sub(/^setboard +/, "position fen ", position) }
    else if (w[1] == "position") position = text
    else if (w[1] == "go" || w[1] == "analyze") {
        n++
        go_time[n] = t
        changed[n] = (n == 1 || change == "") ? t : change
        printf "pos\t%d\t%s\t%s\t%s\n", n, changed[n], t, position
        change = ""; stopped = ""
    }
    next
}

dir == "<" && n > 0 && protocol == "xboard" {
    # Thinking output: depth, score, time in centiseconds, nodes, moves.
    if (text ~ /^[0-9]+ -?[0-9]+ -?[0-9]+ -?[0-9]+( |$)/) {
        pv = ""
        for (i = 5; i <= nw; i++) pv = pv (pv == "" ? "" : " ") w[i]
        last_kind = kind(t, w[3] / 100)
        printf "line\t%d\t%s\t%s\t%s\t1\t%s\t%s\n", n, last_kind, t, w[1], w[2], pv
    } else if (w[1] == "move") {
        printf "move\t%d\t%s\t%s\t%s\n", n, last_kind == "own" ? "own" : kind(t, 1e9), t, w[2]
    }
    next
}

dir == "<" && n > 0 && protocol == "uci" {
    if (w[1] == "info") {
        if (text ~ /^info string book move/) { printf "book\t%d\t%s\n", n, t; next }
        depth = ""; multipv = 1; score = ""; pv = ""; ms = 0
        for (i = 2; i <= nw; i++) {
            if (w[i] == "depth") depth = w[++i]
            else if (w[i] == "multipv") multipv = w[++i]
            else if (w[i] == "time") ms = w[++i]
            else if (w[i] == "score") {
                score = w[i + 1] " " w[i + 2]; i += 2
                if (w[i + 1] == "lowerbound" || w[i + 1] == "upperbound") score = score " " w[++i]
            }
            else if (w[i] == "pv") { for (i++; i <= nw; i++) pv = pv (pv == "" ? "" : " ") w[i] }
        }
        if (pv != "") printf "line\t%d\t%s\t%s\t%s\t%s\t%s\t%s\n", n, kind(t, ms / 1000), t, depth, multipv, score, pv
    } else if (w[1] == "bestmove") {
        printf "best\t%d\t%s\t%s\t%s\n", n, t, stopped != "" ? stopped : "-", w[2]
    }
    next
}
