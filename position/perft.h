// SPDX-License-Identifier: MIT
// Leaf count of the legal move tree, with the engine's own generator and make/unmake.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace orza {

// Deepest count the per-ply tables allow.
constexpr int32_t PERFT_MAX_DEPTH = PLY_CAPACITY - 2;

uint64_t perft(Position& pos, int32_t depth);

}  // namespace orza
