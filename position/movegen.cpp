// Pseudo-legal move generation. The order of the moves is part of the engine's behaviour:
// squares a8 to h1, each piece's steps in table order, then castling, then en passant.
#include "position/movegen.h"

#include "position/attacks.h"
#include "position/board.h"

namespace orza {

int32_t history_scores[64][64];

namespace {

// Four promotion entries, knight to queen, in that order (move text relies on it).
inline void push_promotions(int32_t from, int32_t to, int32_t bits) {
    int32_t& end = ply_move_start[search_ply + 1];
    for (int32_t q = P_KNIGHT; q <= P_QUEEN; q++) {
        move_stack[end].move = make_move_word(from, to, q, bits + MB_PROMOTE);
        move_stack[end].order_score = 1000000 + 10 * q;
        end++;
    }
}

inline bool on_far_rank(int32_t to) {
    return side_to_move == WHITE ? to < 8 : to >= 56;
}

// Appends one move scored by victim and attacker, or by history for an empty destination.
inline void push_move(int32_t from, int32_t to, int32_t bits) {
    if ((bits & MB_PAWN) && on_far_rank(to)) {
        push_promotions(from, to, bits);
        return;
    }
    int32_t& end = ply_move_start[search_ply + 1];
    move_stack[end].move = make_move_word(from, to, 0, bits);
    move_stack[end].order_score = board_color[to] != VACANT
                                      ? 1000000 + 10 * board_piece[to] - board_piece[from]
                                      : history_scores[from][to];
    end++;
}

// Pawn captures towards file a, then towards file h.
inline void pawn_captures(int32_t s) {
    if (side_to_move == WHITE) {
        if ((s & 7) != 0 && board_color[s - 9] == BLACK) push_move(s, s - 9, 17);
        if ((s & 7) != 7 && board_color[s - 7] == BLACK) push_move(s, s - 7, 17);
    } else {
        if ((s & 7) != 0 && board_color[s + 7] == WHITE) push_move(s, s + 7, 17);
        if ((s & 7) != 7 && board_color[s + 9] == WHITE) push_move(s, s + 9, 17);
    }
}

// Steps and slides of a piece; quiet moves only when quiet is set.
inline void piece_moves(int32_t s, int32_t pc, bool quiet) {
    for (int32_t i = 0; i < piece_step_count[pc]; i++) {
        int32_t d = piece_steps[pc][i];
        int32_t n = s;
        for (;;) {
            n = padded_board[padded_index[n] + d];
            if (n == -1) break;
            if (board_color[n] != VACANT) {
                if (board_color[n] == opponent) push_move(s, n, MB_CAPTURE);
                break;
            }
            if (quiet) push_move(s, n, 0);
            if (!piece_slides[pc]) break;
        }
    }
}

inline void en_passant_captures() {
    int32_t e = ep_target;
    if (e == -1) return;
    if (side_to_move == WHITE) {
        if ((e & 7) != 0 && board_color[e + 7] == WHITE && board_piece[e + 7] == P_PAWN)
            push_move(e + 7, e, 21);
        if ((e & 7) != 7 && board_color[e + 9] == WHITE && board_piece[e + 9] == P_PAWN)
            push_move(e + 9, e, 21);
    } else {
        if ((e & 7) != 0 && board_color[e - 9] == BLACK && board_piece[e - 9] == P_PAWN)
            push_move(e - 9, e, 21);
        if ((e & 7) != 7 && board_color[e - 7] == BLACK && board_piece[e - 7] == P_PAWN)
            push_move(e - 7, e, 21);
    }
}

}  // namespace

void generate_moves() {
    ply_move_start[search_ply + 1] = ply_move_start[search_ply];
    for (int32_t s = 0; s < 64; s++) {
        if (board_color[s] != side_to_move) continue;
        int32_t pc = board_piece[s];
        if (pc == P_PAWN) {
            pawn_captures(s);
            if (side_to_move == WHITE) {
                if (board_color[s - 8] == VACANT) {
                    push_move(s, s - 8, 16);
                    if (s >= 48 && board_color[s - 16] == VACANT) push_move(s, s - 16, 24);
                }
            } else {
                if (board_color[s + 8] == VACANT) {
                    push_move(s, s + 8, 16);
                    if (s <= 15 && board_color[s + 16] == VACANT) push_move(s, s + 16, 24);
                }
            }
        } else {
            piece_moves(s, pc, true);
        }
    }
    if (side_to_move == WHITE) {
        if (castle_rights & 1) push_move(60, 62, MB_CASTLE);
        if (castle_rights & 2) push_move(60, 58, MB_CASTLE);
    } else {
        if (castle_rights & 4) push_move(4, 6, MB_CASTLE);
        if (castle_rights & 8) push_move(4, 2, MB_CASTLE);
    }
    en_passant_captures();
}

void generate_captures() {
    ply_move_start[search_ply + 1] = ply_move_start[search_ply];
    for (int32_t s = 0; s < 64; s++) {
        if (board_color[s] != side_to_move) continue;
        int32_t pc = board_piece[s];
        if (pc == P_PAWN) {
            pawn_captures(s);
            if (side_to_move == WHITE) {
                if (s <= 15 && board_color[s - 8] == VACANT) push_move(s, s - 8, 16);
            } else {
                if (s >= 48 && board_color[s + 8] == VACANT) push_move(s, s + 8, 16);
            }
        } else {
            piece_moves(s, pc, false);
        }
    }
    en_passant_captures();
}

}  // namespace orza
