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

// What one piece adds to its side's score apart from the pawn-dependent and king terms, by
// colour, piece code (VACANT included) and square: material of knights, bishops, rooks and
// queens, the knight and bishop squares, and the rook on the seventh rank. make_move keeps the
// sum per colour (kept_piece_score).
struct PieceSquareScore {
    int32_t score[2][7][64];
};
extern const PieceSquareScore piece_square_score;

}  // namespace orza
