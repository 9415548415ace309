// SPDX-License-Identifier: MIT
// UCI protocol mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/search.h"
#include "search/strength.h"
#include "search/time.h"

namespace orza {

// Runs until "quit" or the end of input; the "uci" that started it is answered first.
void uci_loop();
// The loop's parts, for a host that hands over one line at a time (the browser build's worker):
// uci_begin resets the mode's state and sets every option to its default, as uci_loop does at
// its start, printing nothing;
// uci_handle_line handles one line (a "go" searches to its end inside the call) and returns
// false once "quit" has been handled, handling nothing more.
void uci_begin();
bool uci_handle_line(const std::string& line);

// A "go" command: its limits (search/time.h), whether it ponders, and the words after
// "searchmoves" that look like moves.
struct GoCommand {
    GoLimits limits;
    bool ponder = false;
    std::vector<std::string> search_moves;
};
// The fields of a "go" line, each number clamped to 32 bits; words it does not know are passed
// over.
GoCommand read_go(const std::string& line);

// The mode's own state, and the line in hand with its words.
struct Uci {
    // The options' settings, which uci_begin sets to the defaults of the options table.
    bool own_book{};
    bool analyse_mode{};  // UCI_AnalyseMode: no book for any "go"
    int32_t lines{};      // MultiPV
    // The last "position" was refused: "go" answers no move until a position is accepted.
    bool position_refused = false;
    // UCI_LimitStrength and UCI_Elo: the level played when strength is limited.
    bool limit_strength{};
    int32_t elo{};
    int32_t move_overhead{};  // Move Overhead: ms taken off the clock before its budget
    uint32_t games = 0;       // "ucinewgame"s so far: a level's choices are seeded per game
    bool quit = false;
    bool stop_seen = false;
    bool infinite = false;  // the running search answers only after "stop" (or "ponderhit")
    // A pondering search runs as "infinite"; "ponderhit" turns it into the search of the same
    // "go" without "ponder", for the side to move at its root.
    bool pondering = false;
    GoLimits ponder_go;
    int32_t root_side = WHITE;
    std::string line;
    std::vector<std::string> words;
};

}  // namespace orza
