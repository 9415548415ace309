// SPDX-License-Identifier: MIT
// Position keys and the engine's pseudo-random generator.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace orza {

// The engine's pseudo-random generator: a linear congruential step that gives 15 bits
// (0..32767) a draw. Each user keeps its own (the book; the key tables below, once).
struct Random {
    uint32_t state = 0;
    constexpr void seed(uint32_t value) { state = value; }
    constexpr int32_t next() {
        state = state * 214013u + 2531011u;
        return int32_t(state >> 16 & 0x7fff);
    }
    // One key from 32 consecutive draws.
    constexpr uint32_t key32() {
        uint32_t acc = 0;
        for (int32_t k = 0; k < 32; k++) acc ^= uint32_t(next()) << k;
        return acc;
    }
};

// The finaliser of MurmurHash3 (every input bit reaches every output bit): turns a clock reading
// or a position into a seed.
uint32_t mix_seed(uint32_t x);

// The key tables, drawn in this order from a generator seeded with 0 when the program is
// compiled: the same in every run.
struct KeyTables {
    uint32_t piece[2][6][64];
    uint32_t side;
    uint32_t ep[64];
};

constexpr KeyTables make_key_tables() {
    KeyTables t{};
    Random r;
    for (auto& colour : t.piece)
        for (auto& piece : colour)
            for (auto& key : piece) key = r.key32();
    t.side = r.key32();
    for (auto& key : t.ep) key = r.key32();
    return t;
}

inline constexpr KeyTables key_tables = make_key_tables();
inline constexpr const uint32_t (&piece_keys)[2][6][64] = key_tables.piece;
inline constexpr const uint32_t& side_key = key_tables.side;
inline constexpr const uint32_t (&ep_keys)[64] = key_tables.ep;

// The key of the position on the board, computed from scratch.
uint32_t key_from_scratch(const Position& pos);
void compute_position_key(Position& pos);

// Earlier positions since the last capture or pawn move (or since the set-up, when its clock
// reaches further back) that have the current key and, when castling_too is set, the current
// castling rights.
inline int32_t count_repetitions(const Position& pos, bool castling_too = false) {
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
