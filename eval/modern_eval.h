// SPDX-License-Identifier: MIT
// The modern search's evaluation: middlegame and endgame scores blended by the game phase.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace orza {

// Every modern evaluation lies within this bound, well inside the mate scores.
constexpr int32_t MODERN_EVAL_BOUND = 8000;

// The pawn terms of recent pawn placements, kept by placement, and the evaluations of recent
// positions, kept by the search's 64-bit position key: they save work only, the scores never
// depend on what they hold. Their zeroed memory is taken when constructed and touched as
// positions come; a searcher owns one.
struct ModernPawnSlot;
struct ModernPawnTable {
    ModernPawnTable();
    ~ModernPawnTable();
    ModernPawnTable(const ModernPawnTable&) = delete;
    ModernPawnTable& operator=(const ModernPawnTable&) = delete;
    ModernPawnSlot* slots;
    uint64_t* evaluations;  // the key's upper 48 bits and the score's 16
};

// Score of the position in centipawns from the side to move's point of view. The board's derived
// state must be in step with its arrays (as it is inside the search).
int32_t modern_evaluate_synced(const Position& pos, ModernPawnTable& pawns);
// The same for the position whose 64-bit key (in the search's table) is key.
int32_t modern_evaluate_keyed(const Position& pos, ModernPawnTable& pawns, uint64_t key);
// The same on a board written straight into the arrays.
int32_t modern_evaluate(Position& pos, ModernPawnTable& pawns);

}  // namespace orza
