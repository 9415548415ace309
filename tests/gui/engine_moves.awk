# SPDX-License-Identifier: MIT
# Reads XBoard's debug log of a match with ORZA as the first engine and times each of ORZA's
# moves: from the line that handed ORZA the move (the opponent's move, or "go") to ORZA's "move"
# line, both as XBoard stamps them (milliseconds since it started), so the time is the one
# XBoard's clock charges. With a book it also checks that ORZA opened from it.
#
#   BOOK_FILE=FILE MOVES_OUT=FILE awk -v st_ms=MS -v tolerance_ms=MS -f engine_moves.awk LOG
#
# st_ms: the fixed time a move (0: none, nothing to check); BOOK_FILE: ORZA's book.txt (unset
# or empty: none); MOVES_OUT: one line per ORZA move (game, colour, ply, move, think ms, kind,
# whether it continues a book line). Prints "think", "book" and "problem" lines, tab-separated.
# (The file names come through the environment, which awk takes as they are.)
#
# A move without a thinking line is a book move; a search that ended on a mate score stops
# early by design; the others are the timed moves the mean is taken over.

function is_move(s) { return s ~ /^[a-h][1-8][a-h][1-8][qrbnk]?$/ }

function new_game() {
    played = ""; ply = 0; over = 0; setup = 0; trigger = -1; thinking = 0; mate = 0
    first_move_seen = 0
}

function game_text(s) { return s == "" ? "the initial position" : "\"" s "\"" }

function seen(m) { played = (ply == 0) ? m : played " " m; ply++ }

BEGIN {
    FS = " "
    # prefix[p]: p is the start of a book line (the moves of a book answer);
    # continues[p]: some line goes on after p (ORZA should answer from the book).
    book_file = ENVIRON["BOOK_FILE"]
    moves_out = ENVIRON["MOVES_OUT"]
    have_book = 0
    if (book_file != "") {
        while ((getline line < book_file) > 0) {
            n = split(line, m, " ")
            if (n == 0) continue
            have_book = 1
            p = ""
            continues[p] = 1
            for (i = 1; i <= n; i++) {
                p = (i == 1) ? m[i] : p " " m[i]
                prefix[p] = 1
                if (i < n) continues[p] = 1
            }
        }
        close(book_file)
    }
    game = 0; colour = "?"; new_game()
    timed = 0; timed_sum = 0; timed_max = 0; book_moves = 0; mate_moves = 0
    worst = -1; worst_text = ""
    white_games = 0; white_book = 0; black_games = 0; black_book = 0
}

# "New game (N): WHITE-BLACK (w)": the match game and the colour of the first engine.
/^New game \([0-9]+\)/ {
    game = substr($3, 2) + 0
    colour = ($NF == "(w)") ? "white" : ($NF == "(b)") ? "black" : "?"
    next
}

/^[0-9]+ [<>]first *: / {
    t = $1 + 0
    text = $0
    sub(/^[0-9]+ [<>]first *: /, "", text)
    # A line XBoard wrote in two parts ("usermove" and the move) carries a second stamp.
    gsub(/ [0-9]+ [<>]first *: /, " ", text)
    n = split(text, w, " ")
    if ($2 ~ /^>/) {
        # What XBoard sent ORZA.
        if (w[1] == "new") { new_game(); next }
        if (w[1] == "setboard") { setup = 1; next }
        if (w[1] == "result") { over = 1; next }
        if (w[1] == "go") { trigger = t; thinking = 0; mate = 0; next }
        mv = (w[1] == "usermove" && n >= 2) ? w[2] : w[1]
        if (n <= 2 && is_move(mv)) { seen(mv); trigger = t; thinking = 0; mate = 0 }
        next
    }
    # What ORZA answered: a thinking line ("depth score time nodes pv"), or its move. PolyGlot
    # signs the score and passes a book answer on as the line "1 +0 0 0 book move".
    if (text ~ /^[0-9]+ [-+]?[0-9]+ [0-9]+ [0-9]+/) {
        if (text ~ /^[0-9]+ [-+]?[0-9]+ [0-9]+ [0-9]+ book move$/) next
        thinking++
        mate = (w[2] + 0 > 9000 || w[2] + 0 < -9000)
        next
    }
    if (w[1] != "move" || n < 2) next
    if (over || trigger < 0) next  # a move after the game ended, or not asked for
    mv = w[2]
    think = t - trigger
    before = played
    key = (ply == 0) ? mv : played " " mv
    kind = thinking == 0 ? "book" : mate ? "mate" : "search"
    in_book = (!have_book || setup) ? "-" : (key in prefix) ? "yes" : "no"
    if (game == 0) game = 1
    if (moves_out != "")
        printf "%d\t%s\t%d\t%s\t%d\t%s\t%s\n", game, colour, ply + 1, mv, think, kind, in_book > moves_out

    if (think > worst) { worst = think; worst_text = sprintf("%s at ply %d of game %d", mv, ply + 1, game) }
    if (kind == "book") book_moves++
    else if (kind == "mate") mate_moves++
    else { timed++; timed_sum += think; if (think > timed_max) timed_max = think }

    if (have_book && !setup) {
        if (!first_move_seen) {
            if (ply == 0) { white_games++; if (kind == "book" && in_book == "yes") white_book++ }
            else if (ply == 1) { black_games++; if (kind == "book" && in_book == "yes") black_book++ }
        }
        if (kind == "book" && in_book == "no")
            problems[++np] = sprintf("ORZA played %s at ply %d of game %d without a search, but no line of book.txt continues %s with it", mv, ply + 1, game, game_text(before))
        else if (kind != "book" && ply <= 25 && (before in continues))
            problems[++np] = sprintf("ORZA searched at ply %d of game %d%s (%s) though book.txt continues %s", ply + 1, game, ply == 0 ? ", its first move as White" : "", mv, game_text(before))
    }
    first_move_seen = 1
    seen(mv)
    trigger = -1
    next
}

END {
    if (timed > 0)
        printf "think\tORZA think per searched move: mean %.3f s, max %.3f s over %d moves (%d book moves, %d ended on a mate score; slowest move of all %.3f s, %s)\n", timed_sum / timed / 1000, timed_max / 1000, timed, book_moves, mate_moves, worst / 1000, worst_text
    else
        printf "think\tORZA think per searched move: no searched move (%d book moves, %d ended on a mate score)\n", book_moves, mate_moves
    if (have_book)
        printf "book\tORZA book moves as White: %d of %d games opened from the book; as Black: %d of %d (%d book moves in all)\n", white_book, white_games, black_book, black_games, book_moves
    if (st_ms > 0) {
        if (timed == 0)
            problems[++np] = "no searched move of ORZA to time"
        else if (timed_sum / timed < 0.7 * st_ms)
            problems[++np] = sprintf("ORZA's mean think per move, %.3f s, is below 70 %% of the %.3f s it is given", timed_sum / timed / 1000, st_ms / 1000)
        if (worst > st_ms + tolerance_ms)
            problems[++np] = sprintf("ORZA thought %.3f s on %s, more than the %.3f s a move (with %d ms for the pipes)", worst / 1000, worst_text, st_ms / 1000, tolerance_ms)
    }
    for (i = 1; i <= np; i++) printf "problem\t%s\n", problems[i]
}
