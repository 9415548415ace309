// SPDX-License-Identifier: MIT
// Straightforward reference implementations of the rules, written directly from the engine's
// algorithms (scan the board for the king before every attack test, walk each attacker's rays
// outwards through the 10 x 12 table, recompute the key from scratch after every move). The
// equivalence tests compare the engine's faster structures with them. They read and write the
// session's position (test_position.h), exactly as the engine's own functions do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "position/board.h"

namespace plain {

int32_t square_attacked(int32_t square, int32_t by_side);
int32_t king_in_check(int32_t king_color);
// The first square from 0 upwards holding king_color's king, or -1.
int32_t find_king(int32_t king_color);

// The pseudo-legal list of the side to move, in generation order with its ordering scores.
std::vector<orza::ScoredMove> generate_moves();
std::vector<orza::ScoredMove> generate_captures();

// Plays and takes back moves on the session's position (the key recomputed from scratch).
int32_t make_move(orza::Move m);
void unmake_move();

// Leaf count by make/unmake at every ply, with the plain generator.
uint64_t perft(int32_t depth);

// The search's move pick done plainly: one pass over list[i..] for the highest score, ties to
// the earliest, nothing below 0 taken over entry i; exchanges the chosen entry with entry i.
void pick_best_move(std::vector<orza::ScoredMove>& list, std::size_t i);

}  // namespace plain
