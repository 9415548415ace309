// SPDX-License-Identifier: MIT
// Static exchange evaluation: what a capture (or any move) wins on its target square when both
// sides go on capturing there with their least valuable piece, each free to stop.
#pragma once

#include <cstdint>

#include "position/attacks.h"
#include "position/board.h"

namespace orza {

// The exchange values of the pieces; the king's stands above any gain so that it takes last.
constexpr int32_t see_value[7] = {100, 300, 300, 500, 900, 20000, 0};

// Every piece of either colour that attacks square with the given squares occupied.
inline uint64_t attackers_to(const Position& pos, int32_t square, uint64_t occupied) {
    const BitGeometry& g = bit_geometry;
    const uint64_t rooks = pos.piece_bits[P_ROOK] | pos.piece_bits[P_QUEEN];
    const uint64_t bishops = pos.piece_bits[P_BISHOP] | pos.piece_bits[P_QUEEN];
    return (g.pawn_attackers[WHITE][square] & pos.piece_bits[P_PAWN] & pos.color_bits[WHITE]) |
           (g.pawn_attackers[BLACK][square] & pos.piece_bits[P_PAWN] & pos.color_bits[BLACK]) |
           (g.knight[square] & pos.piece_bits[P_KNIGHT]) | (g.king[square] & pos.piece_bits[P_KING]) |
           (rook_attacks(square, occupied) & rooks) | (bishop_attacks(square, occupied) & bishops);
}

// Whether the exchange that move m of the side to move starts gains at least threshold. Pins
// are not seen; a king takes only when nothing of the other side attacks the square then.
// A promotion counts as the pawn it moves, castling as nothing won.
inline bool see_at_least(const Position& pos, Move m, int32_t threshold) {
    const int32_t from = move_from(m), to = move_to(m), bits = move_bits(m);
    if (bits & MB_CASTLE) return threshold <= 0;
    uint64_t occupied = (pos.color_bits[WHITE] | pos.color_bits[BLACK]) ^ (uint64_t(1) << from);
    int32_t victim = pos.board_piece[to];
    if (bits & MB_EN_PASSANT) {
        victim = P_PAWN;
        occupied ^= uint64_t(1) << (pos.side_to_move == WHITE ? to + 8 : to - 8);
    }
    // swap: what the side that just moved is ahead by, less the threshold, should the other
    // side stop now; then what it stands to lose should it be taken back.
    int32_t swap = see_value[victim] - threshold;
    if (swap < 0) return false;
    swap = see_value[pos.board_piece[from]] - swap;
    if (swap <= 0) return true;
    occupied |= uint64_t(1) << to;
    uint64_t attackers = attackers_to(pos, to, occupied) & occupied;
    const uint64_t rooks = pos.piece_bits[P_ROOK] | pos.piece_bits[P_QUEEN];
    const uint64_t bishops = pos.piece_bits[P_BISHOP] | pos.piece_bits[P_QUEEN];
    int32_t side = pos.side_to_move;
    bool result = true;
    for (;;) {
        side ^= 1;
        attackers &= occupied;
        const uint64_t mine = attackers & pos.color_bits[side];
        if (!mine) break;
        result = !result;
        int32_t piece = P_PAWN;
        while (!(mine & pos.piece_bits[piece])) piece++;
        // The king takes only onto a square nothing attacks once it has left its own.
        if (piece == P_KING) {
            const uint64_t after = occupied ^ (mine & pos.piece_bits[P_KING] & -(mine & pos.piece_bits[P_KING]));
            return (attackers_to(pos, to, after) & after & pos.color_bits[side ^ 1]) ? !result : result;
        }
        swap = see_value[piece] - swap;
        if (swap < int32_t(result)) break;
        occupied ^= uint64_t(1) << lowest_square(mine & pos.piece_bits[piece]);
        // The sliders behind the piece that took now see the square.
        if (piece == P_PAWN || piece == P_BISHOP || piece == P_QUEEN)
            attackers |= bishop_attacks(to, occupied) & bishops;
        if (piece == P_ROOK || piece == P_QUEEN) attackers |= rook_attacks(to, occupied) & rooks;
    }
    return result;
}

}  // namespace orza
