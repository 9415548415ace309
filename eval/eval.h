// Static evaluation: material, piece squares, pawn structure, rook files and king shelter.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace orza {

constexpr int32_t material_value[6] = {100, 300, 300, 500, 900, 0};

// Score of the position in centipawns from the side to move's point of view.
int32_t evaluate();
// evaluate on a board whose derived state is in step with the arrays (inside the search).
int32_t evaluate_fast();

// The sums that make_move keeps for the evaluation (kept_sum, by table):
// KEPT_MATERIAL: material_value of knights, bishops, rooks and queens (the king and pawns add 0);
// KEPT_PIECE_SCORE: what one piece adds to its side's score apart from the pawn-dependent and king
// terms: the material of knights, bishops, rooks and queens, the knight and bishop squares, and the
// rook on the seventh rank.
constexpr int32_t KEPT_MATERIAL = 0;
constexpr int32_t KEPT_PIECE_SCORE = 1;
// Fills kept_weight; called once at start-up, before the first position is set up.
void init_evaluation();

}  // namespace orza
