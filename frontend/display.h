// SPDX-License-Identifier: MIT
// The board diagram.
#pragma once

namespace orza {

constexpr char piece_letters[] = "PNBRQK";

// Prints the board diagram, White at the bottom.
void show_board();

}  // namespace orza
