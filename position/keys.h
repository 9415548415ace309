// Position keys and the engine's pseudo-random generator.
#pragma once

#include <cstdint>

namespace orza {

extern uint32_t random_state;
extern uint32_t piece_keys[2][6][64];
extern uint32_t side_key;
extern uint32_t ep_keys[64];

void seed_random(uint32_t value);
// Linear congruential step; returns 15 bits (0..32767).
int32_t next_random();
// One key from 32 consecutive generator results.
uint32_t random_key32();
// Fills the key tables from the fixed seed 0; the same in every run.
void init_keys();
// The key of the position on the board, computed from scratch.
uint32_t key_from_scratch();
void compute_position_key();

}  // namespace orza
