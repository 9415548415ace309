// SPDX-License-Identifier: MIT
// Coordinate notation (e2e4, e7e8q): the one text form of a move.
#pragma once

#include <cstdint>
#include <string>

#include "position/board.h"

namespace orza {

// The move's coordinate text: four characters, and a fifth (n, b, r, q) for a promotion.
std::string move_to_text(Move move);
// Index in move_stack of the root move that text names (its first five characters), or -1.
int32_t text_to_move(const Position& pos, const char* text);
// True when word has the shape of a move: square, square and at most one promotion letter.
bool has_move_shape(const char* word);

}  // namespace orza
