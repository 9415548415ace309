// Position keys and the engine's pseudo-random generator.
#include "position/keys.h"

#include "position/board.h"

namespace orza {

uint32_t random_state;
uint32_t piece_keys[2][6][64];
uint32_t side_key;
uint32_t ep_keys[64];

uint32_t mix_seed(uint32_t x) {
    x ^= x >> 16;
    x *= 0x85ebca6bu;
    x ^= x >> 13;
    x *= 0xc2b2ae35u;
    x ^= x >> 16;
    return x;
}

void seed_random(uint32_t value) { random_state = value; }

int32_t next_random() {
    random_state = random_state * 214013u + 2531011u;
    return int32_t(random_state >> 16 & 0x7fff);
}

uint32_t random_key32() {
    uint32_t acc = 0;
    for (int32_t k = 0; k < 32; k++) acc ^= uint32_t(next_random()) << k;
    return acc;
}

void init_keys() {
    seed_random(0);
    for (auto& colour : piece_keys)
        for (auto& piece : colour)
            for (auto& key : piece) key = random_key32();
    side_key = random_key32();
    for (auto& key : ep_keys) key = random_key32();
}

uint32_t key_from_scratch(Position& pos) {
    uint32_t acc = 0;
    for (int32_t s = 0; s < 64; s++)
        if (pos.board_color[s] != VACANT) acc ^= piece_keys[pos.board_color[s]][pos.board_piece[s]][s];
    if (pos.side_to_move == BLACK) acc ^= side_key;
    if (pos.ep_target != -1) acc ^= ep_keys[pos.ep_target];
    return acc;
}

void compute_position_key(Position& pos) { pos.position_key = key_from_scratch(pos); }

}  // namespace orza
