// SPDX-License-Identifier: MIT
// Setting up a position from Forsyth-Edwards text.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace orza {

// Sets up the position that fen describes: returns true when it is accepted (the game record is
// then empty and the root moves are generated), false when it is malformed or illegal, in which
// case nothing changes. The half-move clock and full-move number may be missing.
bool set_position_from_fen(Position& pos, const char* fen);

}  // namespace orza
