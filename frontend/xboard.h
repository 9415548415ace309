// SPDX-License-Identifier: MIT
// XBoard protocol mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "position/board.h"

namespace orza {

// The mode's own state, and the line in hand with its first word.
struct XBoard {
    int32_t engine_side = VACANT;
    bool post = false;
    int32_t last_ping = 0;
    // After a refused set-up the engine neither moves nor takes moves until a new position.
    bool position_refused = false;
    // The game was set up by "setboard" and no "time" has come since: a "go" there is an
    // analysis (Scid analyses so, with "st 120000"), which the book would end at once with a
    // move. A game on the clock gets "time" before its moves, and the book.
    bool set_up_off_the_clock = false;
    bool done = false;
    // A line that takes the move away ended the engine's last search.
    bool move_taken = false;
    // Fixed time a move: from "st" until "sd", "level" or the next "st", "time" gives a move the
    // st budget or, when less, the clock that XBoard sends less a safety margin.
    std::optional<int32_t> fixed_ms;
    // The increment of the last "level", in milliseconds: the modern search counts it in.
    int32_t increment_ms = 0;
    // Analysis: the line that stopped its search (a move, "undo", "new", "setboard", "exit",
    // "quit"), the start of the current position's analysis, and its root's legal moves.
    bool analyzing = false;
    std::string analysis_action;
    int32_t analysis_start_ms = 0;
    int32_t analysis_root_moves = 0;
    bool analysis_searched = false;
    std::string line;
    std::string word;  // its first word (the first WORD_MAX characters)
};

// Runs until "quit" or the end of input.
void xboard_loop();

}  // namespace orza
