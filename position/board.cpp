// SPDX-License-Identifier: MIT
// The position's set-up and the initial position.
#include "position/board.h"

#include <new>

#include "position/attacks.h"
#include "position/keys.h"
#include "position/movegen.h"

namespace orza {

const HistoryTable no_history = {};

void clear_position(Position& p) {
    p.~Position();
    new (&p) Position();
}

constexpr int32_t E = VACANT;

// clang-format off
const int32_t start_color[64] = {
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    E, E, E, E, E, E, E, E,
    E, E, E, E, E, E, E, E,
    E, E, E, E, E, E, E, E,
    E, E, E, E, E, E, E, E,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

// clang-format off
const int32_t start_piece[64] = {
    3, 1, 2, 4, 5, 2, 1, 3,
    0, 0, 0, 0, 0, 0, 0, 0,
    E, E, E, E, E, E, E, E,
    E, E, E, E, E, E, E, E,
    E, E, E, E, E, E, E, E,
    E, E, E, E, E, E, E, E,
    0, 0, 0, 0, 0, 0, 0, 0,
    3, 1, 2, 4, 5, 2, 1, 3,
};
// clang-format on

void sync_board_state(Position& pos) {
    for (int32_t i = 0; i < 7; i++) pos.color_bits[i] = pos.piece_bits[i] = 0;
    for (int32_t s = 0; s < 64; s++) {
        int32_t c = pos.board_color[s], p = pos.board_piece[s];
        if ((c != WHITE && c != BLACK) || p < P_PAWN || p > P_KING) continue;
        pos.color_bits[c] |= uint64_t(1) << s;
        pos.piece_bits[p] |= uint64_t(1) << s;
    }
    pos.board_key = key_from_scratch(pos);
}

void set_up_board(Position& pos, const int32_t colors[64], const int32_t pieces[64], int32_t side, int32_t castling,
                  int32_t ep, int32_t clock) {
    for (int32_t s = 0; s < 64; s++) {
        pos.board_color[s] = colors[s];
        pos.board_piece[s] = pieces[s];
    }
    pos.side_to_move = side;
    pos.castle_rights = castling;
    pos.ep_target = ep;
    pos.halfmove_clock = clock;
    pos.search_ply = 0;
    pos.game_ply = 0;
    compute_position_key(pos);
    pos.ply_move_start[0] = 0;
    sync_board_state(pos);
}

// Initial position, White to move, all castling rights, empty game record.
void reset_board(Position& pos) { set_up_board(pos, start_color, start_piece, WHITE, 15, -1, 0); }

bool set_side_to_move(Position& pos, int32_t side) {
    if (side != pos.side_to_move) {
        if (king_in_check(pos, side ^ 1)) return 0;
        pos.ep_target = -1;
    }
    pos.side_to_move = side;
    compute_position_key(pos);  // the key includes the side to move
    generate_moves(pos);
    return 1;
}

}  // namespace orza
