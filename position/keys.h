// Position keys and the engine's pseudo-random generator.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace orza {

extern uint32_t random_state;
extern uint32_t piece_keys[2][6][64];
extern uint32_t side_key;
extern uint32_t ep_keys[64];

void seed_random(uint32_t value);
// The finaliser of MurmurHash3 (every input bit reaches every output bit): turns a clock reading
// or a position into a seed.
uint32_t mix_seed(uint32_t x);
// Linear congruential step; returns 15 bits (0..32767).
int32_t next_random();
// One key from 32 consecutive generator results.
uint32_t random_key32();
// Fills the key tables from the fixed seed 0; the same in every run.
void init_keys();
// The key of the position on the board, computed from scratch.
uint32_t key_from_scratch(Position& pos);
void compute_position_key(Position& pos);

// Earlier positions since the last capture or pawn move (or since the set-up, when its clock
// reaches further back) that have the current key and, when castling_too is set, the current
// castling rights.
inline int32_t count_repetitions(Position& pos, bool castling_too = false) {
    int32_t count = 0;
    int32_t first = pos.game_ply - pos.halfmove_clock;
    if (first < 0) first = 0;
    for (int32_t k = first; k < pos.game_ply; k++)
        if (pos.game_record[k].saved_position_key == pos.position_key &&
            (!castling_too || pos.game_record[k].saved_castle_rights == pos.castle_rights))
            count++;
    return count;
}

}  // namespace orza
