// SPDX-License-Identifier: MIT
// Position keys and the engine's pseudo-random generator.
#include "position/keys.h"

#include "position/board.h"

namespace orza {

uint32_t mix_seed(uint32_t x) {
    x ^= x >> 16;
    x *= 0x85ebca6bu;
    x ^= x >> 13;
    x *= 0xc2b2ae35u;
    x ^= x >> 16;
    return x;
}

uint32_t key_from_scratch(const Position& pos) {
    uint32_t acc = 0;
    for (int32_t s = 0; s < 64; s++)
        if (pos.board_color[s] != VACANT) acc ^= piece_keys[pos.board_color[s]][pos.board_piece[s]][s];
    if (pos.side_to_move == BLACK) acc ^= side_key;
    if (pos.ep_target != -1) acc ^= ep_keys[pos.ep_target];
    return acc;
}

void compute_position_key(Position& pos) { pos.position_key = key_from_scratch(pos); }

}  // namespace orza
