// SPDX-License-Identifier: MIT
// The modern search's evaluation: middlegame and endgame scores blended by the game phase.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace orza {

// Every modern evaluation lies within this bound, well inside the mate scores.
constexpr int32_t MODERN_EVAL_BOUND = 8000;

// The pawn terms of recent pawn placements, kept by placement: it saves work only, the scores
// never depend on what it holds. Its zeroed memory is taken when constructed and touched as
// placements come; a searcher owns one.
struct ModernPawnSlot;
struct ModernPawnTable {
    ModernPawnTable();
    ~ModernPawnTable();
    ModernPawnTable(const ModernPawnTable&) = delete;
    ModernPawnTable& operator=(const ModernPawnTable&) = delete;
    ModernPawnSlot* slots;
};

// Score of the position in centipawns from the side to move's point of view. The board's derived
// state must be in step with its arrays (as it is inside the search).
int32_t modern_evaluate_synced(const Position& pos, ModernPawnTable& pawns);
// The same on a board written straight into the arrays.
int32_t modern_evaluate(Position& pos, ModernPawnTable& pawns);

}  // namespace orza
