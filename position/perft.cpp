// SPDX-License-Identifier: MIT
// Leaf count of the legal move tree. At the last ply the legal moves are counted without being
// played: a move is legal when, on the board it would leave, the mover's king is not attacked,
// which is the test make_move makes after playing it. Castling, with its own tests, is played.
#include "position/perft.h"

#include "position/attacks.h"
#include "position/makemove.h"
#include "position/movegen.h"

namespace orza {

namespace {

// Whether make_move_synced would accept the generated move m (castling excepted).
inline bool leaves_king_safe(const Position& pos, Move m) {
    const int32_t from = move_from(m), to = move_to(m), bits = move_bits(m);
    const int32_t us = pos.side_to_move;
    const uint64_t from_bit = uint64_t(1) << from, to_bit = uint64_t(1) << to;
    uint64_t occupied = ((pos.color_bits[WHITE] | pos.color_bits[BLACK]) & ~from_bit) | to_bit;
    uint64_t enemy = pos.color_bits[us ^ 1] & ~to_bit;
    if (bits & MB_EN_PASSANT) {
        uint64_t victim = uint64_t(1) << (us == WHITE ? to + 8 : to - 8);
        occupied &= ~victim;
        enemy &= ~victim;
    }
    uint64_t kings = pos.piece_bits[P_KING] & pos.color_bits[us] & ~from_bit;
    if (pos.board_piece[from] == P_KING && !(bits & MB_PROMOTE)) kings |= to_bit;
    if (!kings) return false;
    return !attacked_on(pos, lowest_square(kings), us ^ 1, occupied, enemy);
}

uint64_t count_leaves(Position& pos, int32_t depth) {
    generate_moves_synced(pos);
    const int32_t first = pos.ply_move_start[pos.search_ply], end = pos.ply_move_start[pos.search_ply + 1];
    uint64_t total = 0;
    if (depth == 1) {
        for (int32_t i = first; i < end; i++) {
            Move m = pos.move_stack[i].move;
            if (move_bits(m) & MB_CASTLE) {
                if (!make_move_synced(pos, m)) continue;
                unmake_move(pos);
                total++;
            } else if (leaves_king_safe(pos, m)) {
                total++;
            }
        }
        return total;
    }
    for (int32_t i = first; i < end; i++) {
        if (!make_move_synced(pos, pos.move_stack[i].move)) continue;
        total += count_leaves(pos, depth - 1);
        unmake_move(pos);
    }
    return total;
}

}  // namespace

uint64_t perft(Position& pos, int32_t depth) {
    if (depth <= 0) return 1;
    sync_board_state(pos);
    return count_leaves(pos, depth);
}

}  // namespace orza
