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

// The evaluation of one position in its parts, from which the evaluation one move on is worked
// out without making the move: the search keeps one for each node of the capture search.
struct PawnEntry;
struct EvalFrame {
    int32_t total[2];       // each colour's score
    int32_t material[2];    // knights, bishops, rooks and queens: what the king terms scale by
    int32_t pawn_score[2];  // the parts of the totals that depend on the pawns, the rooks and kings
    int32_t rook_score[2];
    int32_t king_score[2];
    uint64_t pawns[2];
    PawnEntry* pawn_entry;  // the entry of that pawn placement, unless another has taken it
};
// evaluate_fast, filling frame for the position on the board.
int32_t evaluate_frame(EvalFrame& frame);
// Given the frame of the position on the board, the evaluate_fast of the position that making m
// would leave (from the side then to move) and its frame, with the board left as it is. m is a
// generated move of side_to_move other than castling and en passant; it need not be legal.
int32_t evaluate_child(const EvalFrame& frame, Move m, EvalFrame& child);
// evaluate_child's value alone.
int32_t evaluate_child_value(const EvalFrame& frame, Move m);
// For a pawn's advance that neither takes nor promotes: a value evaluate_child's never falls
// below, worked out from the frame and the pawn alone.
int32_t evaluate_child_floor(const EvalFrame& frame, Move m);

// Readies the table of pawn placements; called once at start-up, before the first evaluation.
void init_evaluation();

}  // namespace orza
