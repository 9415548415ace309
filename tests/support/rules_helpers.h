// Helpers for the rules and console tests: whole-state snapshots, moves by their text, and
// running the built programs with a given standard input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "position/board.h"

namespace rules {

// Every scalar of the game state and the whole board.
struct Snapshot {
    int32_t color[64];
    int32_t piece[64];
    int32_t side_to_move, opponent, castle_rights, ep_target, halfmove_clock;
    uint32_t position_key;
    int32_t game_ply, search_ply;
};

Snapshot snapshot();
// Writes a snapshot back into the game state (the derived state is not touched).
void restore(const Snapshot& s);
// Names of the fields that differ ("" when none), for failure messages.
std::string differences(const Snapshot& a, const Snapshot& b);

// The root list as "text bits score" entries, in generation order.
std::vector<std::string> root_list();
// Plays a root move given as text the way the front ends do (then search_ply 0 and
// regeneration); false when text_to_move or make_move refuses it.
bool play(const char* text);
// Plays blank-separated moves; false at the first one refused.
bool play_line(const char* moves);
// Empties the board (for attack tests that need no kings).
void clear_board();

struct RunResult {
    int status;  // exit status, or -1 when the program did not exit normally
    std::string out, err;
};
// Runs a command line (already quoted for the shell) with stdin_text as standard input, in a
// fresh empty working directory that is removed afterwards.
RunResult run_program(const std::string& command_line, const std::string& stdin_text);

}  // namespace rules
