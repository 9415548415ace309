# SPDX-License-Identifier: MIT
# Read-only probes that the Scid scripts in this folder load into a running Scid (through Tk's
# send) to see what its windows show and to check engine lines with Scid's own move rules. They
# change nothing on the screen: a position is set up in a pushed copy of the game, then popped.

namespace eval ::orza_probe {}

# How many moves of PV (coordinate moves, blank-separated) are legal, one after the other, from
# POSITION: a FEN, or a UCI position command ("position startpos|fen FEN [moves M ...]"); and the
# FEN of POSITION. The count is -1 when the position itself cannot be set up.
proc ::orza_probe::legal {position pv} {
    set start "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
    set moves {}
    if {[lindex $position 0] eq "position"} {
        set words [lrange $position 1 end]
        set at [lsearch -exact $words moves]
        if {$at >= 0} {
            set moves [lrange $words [expr {$at + 1}] end]
            set words [lrange $words 0 [expr {$at - 1}]]
        }
        if {[lindex $words 0] eq "fen"} { set start [join [lrange $words 1 end]] }
    } else {
        set start $position
    }
    sc_game push
    set count -1
    set fen ""
    if {![catch {sc_game startBoard $start}] && ![::uci::sc_move_add $moves]} {
        set fen [sc_pos fen]
        set count 0
        foreach m $pv {
            if {[::uci::sc_move_add [list $m]]} { break }
            incr count
        }
    }
    sc_game pop
    return [list $count $fen]
}

# Checks a file of lines "ID<tab>POSITION<tab>PV" and writes "ID<tab>LEGAL<tab>MOVES<tab>FEN" for
# each to OUT: the legal moves at the start of PV, all its moves, and the position's FEN.
proc ::orza_probe::check_file {in out} {
    set f [open $in r]
    set g [open $out w]
    while {[gets $f line] >= 0} {
        lassign [split $line "\t"] id position pv
        lassign [::orza_probe::legal $position $pv] count fen
        puts $g "$id\t$count\t[llength $pv]\t$fen"
    }
    close $f
    close $g
    return ok
}

# Writes what Scid shows to OUT, one tab-separated record a line:
#   fen FEN                                 the main board
#   move NUMBER SIDE LAST                   its move number, side to move, the move before it
#   window N uci|xboard TITLE               each open analysis window
#   shown N LINE                            each line of its analysis list, as on the screen
#   top N MOVES                             the line it shows above the list (XBoard engines)
#   pv N INDEX DEPTH SCORE MOVES            each line Scid holds for a UCI engine (raw moves)
#   multipv N STATE VALUE                   its "lines" control: enabled or disabled, and value
proc ::orza_probe::state {out} {
    set g [open $out w]
    puts $g "fen\t[sc_pos fen]"
    puts $g "move\t[sc_pos moveNumber]\t[sc_pos side]\t[sc_game info previousMove]"
    foreach n {1 2} {
        set w .analysisWin$n
        if {![winfo exists $w]} { continue }
        set kind [expr {$::analysis(uci$n) ? "uci" : "xboard"}]
        puts $g "window\t$n\t$kind\t$::analysis(name$n)"
        foreach line [split [$w.hist.text get 1.0 end] "\n"] {
            if {[string trim $line] ne ""} { puts $g "shown\t$n\t$line" }
        }
        if {!$::analysis(uci$n)} { puts $g "top\t$n\t$::analysis(moves$n)" }
        set i 0
        foreach pv $::analysis(multiPVraw$n) {
            incr i
            puts $g "pv\t$n\t$i\t[lindex $pv 0]\t[lindex $pv 1]\t[lindex $pv 2]"
        }
        set state [expr {[$w.b1.multipv instate disabled] ? "disabled" : "enabled"}]
        puts $g "multipv\t$n\t$state\t$::analysis(multiPVCount$n)"
    }
    close $g
    return ok
}

# The screen rectangle of a widget: X Y WIDTH HEIGHT.
proc ::orza_probe::where {widget} {
    return [list [winfo rootx $widget] [winfo rooty $widget] [winfo width $widget] [winfo height $widget]]
}
