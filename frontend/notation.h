// Coordinate notation (e2e4, e7e8q) and the board diagram.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace orza {

constexpr char piece_letters[] = "PNBRQK";

// The move's coordinate text in a static buffer that the next call overwrites.
const char* move_to_text(Move move);
// Index in move_stack of the root move that text names (its first five characters), or -1.
int32_t text_to_move(const char* text);
// Prints the board diagram, White at the bottom.
void show_board();

}  // namespace orza
