// SPDX-License-Identifier: MIT
// The game state for the rules, search and protocol tests: whole-state snapshots that name what
// differs, positions from FEN or from moves in coordinate text, and the root list.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "position/board.h"

namespace rules {

// Every scalar of the game state, the whole board and the game record so far.
struct Snapshot {
    int32_t color[64];
    int32_t piece[64];
    int32_t side_to_move, castle_rights, ep_target, halfmove_clock;
    uint32_t position_key;
    int32_t game_ply, search_ply;
    std::vector<orza::UndoRecord> record;  // game_record[0 .. game_ply - 1]
};

Snapshot snapshot();
// Writes a snapshot back into the game state, its record included (the derived state is not
// touched).
void restore(const Snapshot& s);
// Names of the fields that differ, each with a leading blank ("" when none), for failure
// messages: "square12", "castle_rights", "game_record[3].saved_ep_target", ...
std::string differences(const Snapshot& a, const Snapshot& b);
// The same for two entries of the game record, each name prefixed with what.
std::string differences(const orza::UndoRecord& a, const orza::UndoRecord& b, const std::string& what);

// Sets up fen; false when the engine refuses it.
bool setup(const char* fen);
// Plays a root move given as text the way the front ends do (then search_ply 0 and
// regeneration); false when text_to_move or make_move refuses it.
bool play(const char* text);
// Plays blank-separated moves; false at the first one refused.
bool play_line(const char* moves);
// The move of the root list that text names, or NO_MOVE.
orza::Move root_move(const char* text);
// Number of legal moves of the side to move.
int32_t legal_move_count();
// The root list as "text bits score" entries, in generation order.
std::vector<std::string> root_list();
// Empties the board (for attack tests that need no kings).
void clear_board();
// Empties the board and scatters pieces on it: each square holds one with the chance
// density / 64 (no pawn on the first or last rank, and only one king in three kept), then
// usually one more king of each colour on a random square. Boards no game reaches, for the
// equivalence tests; the side to move, the rights and the clocks are the caller's.
void scatter_pieces(std::mt19937& rng, int32_t density);

// The positions of the published perft tables (the initial position, "Kiwipete" and the others),
// and one with promotions and en passant for either side.
extern const char* const perft_fens[7];

}  // namespace rules
