// Pseudo-legal move generation, written straight into move_stack with ordering scores.
#pragma once

#include <cstdint>

namespace orza {

// History counters [from][to]: the ordering score of quiet moves; the search fills them.
extern int32_t history_scores[64][64];

// Every pseudo-legal move of side_to_move, at ply search_ply.
void generate_moves();
// Captures, promotions and en-passant captures only, at ply search_ply.
void generate_captures();
// The same two on a board whose derived state is in step with the arrays (inside the search and
// perft).
void generate_moves_fast();
void generate_captures_fast();

}  // namespace orza
