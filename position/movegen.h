// SPDX-License-Identifier: MIT
// Pseudo-legal move generation, written straight into move_stack with ordering scores.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace orza {

// The ordering scores of the generator: a capture scores CAPTURE_BASE plus ten times its victim
// less its attacker (the search's staged picking scores one the same way), a promotion
// CAPTURE_BASE plus ten times its piece, a quiet move its history.
constexpr int32_t CAPTURE_BASE = 1000000;
constexpr int32_t capture_order_score(int32_t victim, int32_t attacker) {
    return CAPTURE_BASE + 10 * victim - attacker;
}

// Every pseudo-legal move of side_to_move, at ply search_ply.
void generate_moves(Position& pos);
// Captures, promotions and en-passant captures only, at ply search_ply.
void generate_captures(Position& pos);
// The same two on a board whose derived state is in step with the arrays (inside the search and
// perft).
void generate_moves_synced(Position& pos);
void generate_captures_synced(Position& pos);

// The search's lazy selection over the list of ply search_ply: select_move(i), for i from the
// first entry upwards, makes the same exchanges as the search's pick_best_move (the highest
// score from i on, ties to the earliest, a score below 0 never taken over entry i), over a copy
// of the scores laid out for a fast scan, and returns the index it exchanged entry i with (i
// itself when none). start_selection() takes the copy once the list and its scores are final;
// nothing else may change the list between the selections.
void start_selection(Position& pos);
int32_t select_move(Position& pos, int32_t i);
// The exchange select_move(i) makes when the entry it takes is k (known to the caller).
void select_entry(Position& pos, int32_t i, int32_t k);

}  // namespace orza
