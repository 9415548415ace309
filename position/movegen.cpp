// SPDX-License-Identifier: MIT
// Pseudo-legal move generation. The order of the moves is part of the engine's behaviour:
// squares a8 to h1, each piece's steps in table order, then castling, then en passant.
// Own pieces are taken from the colour's bitboard lowest square first, which is the order a8 to
// h1. A knight's or king's steps in table order reach ascending squares, so its targets are
// taken lowest first too; a slider walks each direction from its square to the first occupied
// square, found on the direction's ray.
#include "position/movegen.h"

#include "position/attacks.h"
#include "position/board.h"

namespace orza {

namespace {

// Four promotion entries, knight to queen, in that order (move text relies on it).
inline void push_promotions(ScoredMove*& out, int32_t from, int32_t to, int32_t bits) {
    for (int32_t q = P_KNIGHT; q <= P_QUEEN; q++) {
        out->move = make_move_word(from, to, q, bits + MB_PROMOTE);
        out->order_score = CAPTURE_BASE + 10 * q;
        out++;
    }
}

// A move onto an occupied square, scored by victim and attacker.
inline void push_capture(const Position& pos, ScoredMove*& out, int32_t from, int32_t to, int32_t bits, int32_t mover) {
    out->move = make_move_word(from, to, 0, bits);
    out->order_score = capture_order_score(pos.board_piece[to], mover);
    out++;
}

// A move onto an empty square, scored by history.
inline void push_quiet(const Position& pos, ScoredMove*& out, int32_t from, int32_t to, int32_t bits) {
    out->move = make_move_word(from, to, 0, bits);
    out->order_score = pos.history[from][to];
    out++;
}

inline bool on_far_rank(const Position& pos, int32_t to) { return pos.side_to_move == WHITE ? to < 8 : to >= 56; }

// Appends one move whatever its destination holds (castling and en passant).
inline void push_move(const Position& pos, ScoredMove*& out, int32_t from, int32_t to, int32_t bits) {
    if ((bits & MB_PAWN) && on_far_rank(pos, to))
        push_promotions(out, from, to, bits);
    else if (pos.board_color[to] != VACANT)
        push_capture(pos, out, from, to, bits, pos.board_piece[from]);
    else
        push_quiet(pos, out, from, to, bits);
}

// Pawn captures (towards file a, then towards file h: ascending squares) and advances; only
// the advances that promote when all is false.
template <bool all>
inline void pawn_moves(const Position& pos, ScoredMove*& out, int32_t s, uint64_t occupied) {
    const BitGeometry& g = bit_geometry;
    const bool white = pos.side_to_move == WHITE;
    for (uint64_t t = g.pawn_attacks[white ? WHITE : BLACK][s] & pos.color_bits[white ? BLACK : WHITE]; t; t &= t - 1) {
        int32_t to = lowest_square(t);
        if (on_far_rank(pos, to))
            push_promotions(out, s, to, 17);
        else
            push_capture(pos, out, s, to, 17, P_PAWN);
    }
    if (white) {
        if (s < 8 || (occupied >> (s - 8) & 1)) return;
        if (s - 8 < 8) {
            push_promotions(out, s, s - 8, 16);
        } else if (all) {
            push_quiet(pos, out, s, s - 8, 16);
            if (s >= 48 && !(occupied >> (s - 16) & 1)) push_quiet(pos, out, s, s - 16, 24);
        }
    } else {
        if (s > 55 || (occupied >> (s + 8) & 1)) return;
        if (s + 8 >= 56) {
            push_promotions(out, s, s + 8, 16);
        } else if (all) {
            push_quiet(pos, out, s, s + 8, 16);
            if (s <= 15 && !(occupied >> (s + 16) & 1)) push_quiet(pos, out, s, s + 16, 24);
        }
    }
}

// Knight or king: targets in ascending order, which is the order of their steps.
inline void step_moves(const Position& pos, ScoredMove*& out, int32_t s, int32_t pc, uint64_t reach, uint64_t enemy,
                       uint64_t empty) {
    for (uint64_t t = reach & (enemy | empty); t; t &= t - 1) {
        int32_t to = lowest_square(t);
        if (enemy >> to & 1)
            push_capture(pos, out, s, to, MB_CAPTURE, pc);
        else
            push_quiet(pos, out, s, to, 0);
    }
}

// One slider direction: the empty squares nearest first, then the blocker if it is an enemy.
inline void slide(const Position& pos, ScoredMove*& out, int32_t s, int32_t pc, int32_t d, uint64_t occupied,
                  uint64_t enemy) {
    const BitGeometry& g = bit_geometry;
    uint64_t blockers = g.ray[d][s] & occupied;
    int32_t stop = blockers ? (d < 4 ? highest_square(blockers) : lowest_square(blockers)) : g.ray_stop[d][s];
    const int32_t delta = direction_delta[d];
    for (int32_t to = s + delta; to != stop; to += delta) push_quiet(pos, out, s, to, 0);
    if (blockers && (enemy >> stop & 1)) push_capture(pos, out, s, stop, MB_CAPTURE, pc);
}

inline void en_passant_captures(const Position& pos, ScoredMove*& out) {
    int32_t e = pos.ep_target;
    if (e < 0 || e > 63) return;
    if (pos.side_to_move == WHITE) {
        if ((e & 7) != 0 && e + 7 < 64 && pos.board_color[e + 7] == WHITE && pos.board_piece[e + 7] == P_PAWN)
            push_move(pos, out, e + 7, e, 21);
        if ((e & 7) != 7 && e + 9 < 64 && pos.board_color[e + 9] == WHITE && pos.board_piece[e + 9] == P_PAWN)
            push_move(pos, out, e + 9, e, 21);
    } else {
        if ((e & 7) != 0 && e - 9 >= 0 && pos.board_color[e - 9] == BLACK && pos.board_piece[e - 9] == P_PAWN)
            push_move(pos, out, e - 9, e, 21);
        if ((e & 7) != 7 && e - 7 >= 0 && pos.board_color[e - 7] == BLACK && pos.board_piece[e - 7] == P_PAWN)
            push_move(pos, out, e - 7, e, 21);
    }
}

// The full generator: every piece lowest square first, then castling, then en passant.
inline void generate(Position& pos) {
    const BitGeometry& g = bit_geometry;
    ScoredMove* const first = pos.move_stack + pos.ply_move_start[pos.search_ply];
    ScoredMove* out = first;
    const uint64_t own = pos.color_bits[pos.side_to_move], enemy = pos.color_bits[pos.side_to_move ^ 1];
    const uint64_t occupied = pos.color_bits[WHITE] | pos.color_bits[BLACK], empty = ~occupied;
    for (uint64_t pieces = own; pieces; pieces &= pieces - 1) {
        const int32_t s = lowest_square(pieces);
        const int32_t pc = pos.board_piece[s];
        switch (pc) {
            case P_PAWN: pawn_moves<true>(pos, out, s, occupied); break;
            case P_KNIGHT: step_moves(pos, out, s, pc, g.knight[s], enemy, empty); break;
            case P_KING: step_moves(pos, out, s, pc, g.king[s], enemy, empty); break;
            case P_BISHOP:
                for (int32_t d : bishop_directions) slide(pos, out, s, pc, d, occupied, enemy);
                break;
            case P_ROOK:
                for (int32_t d : rook_directions) slide(pos, out, s, pc, d, occupied, enemy);
                break;
            default:
                for (int32_t d = 0; d < 8; d++) slide(pos, out, s, pc, d, occupied, enemy);
                break;
        }
    }
    if (pos.castle_rights) {
        for (int32_t wing = 0; wing < 2; wing++) {
            const CastleRule& rule = castle_rules[2 * pos.side_to_move + wing];
            if (pos.castle_rights & rule.right) push_move(pos, out, rule.king_from, rule.king_to, MB_CASTLE);
        }
    }
    en_passant_captures(pos, out);
    pos.ply_move_start[pos.search_ply + 1] = pos.ply_move_start[pos.search_ply] + int32_t(out - first);
}

constexpr uint64_t RANK_7 = uint64_t(0xff) << 8;
constexpr uint64_t RANK_2 = uint64_t(0xff) << 48;

// The capture generator: first, piece type by piece type, which pieces capture what (a pawn's
// captures and promotions from bitboards, a slider's from its attack table); then the pieces
// that have any, lowest square first, each with its captures in its own order (a slider's
// direction by direction, one at most on each).
void captures(Position& pos) {
    const BitGeometry& g = bit_geometry;
    ScoredMove* const first = pos.move_stack + pos.ply_move_start[pos.search_ply];
    ScoredMove* out = first;
    const int32_t us = pos.side_to_move;
    const uint64_t own = pos.color_bits[us], enemy = pos.color_bits[us ^ 1];
    const uint64_t occupied = own | enemy;
    uint64_t targets[64];
    uint64_t movers = 0;
    const uint64_t pawns = own & pos.piece_bits[P_PAWN];
    if (us == WHITE) {
        movers |= pawns & ~FILE_A & (enemy << 9);
        movers |= pawns & ~FILE_H & (enemy << 7);
        movers |= pawns & RANK_7 & ~(occupied << 8);
    } else {
        movers |= pawns & ~FILE_A & (enemy >> 7);
        movers |= pawns & ~FILE_H & (enemy >> 9);
        movers |= pawns & RANK_2 & ~(occupied >> 8);
    }
    for (uint64_t b = own & pos.piece_bits[P_KNIGHT]; b; b &= b - 1) {
        const int32_t s = lowest_square(b);
        if ((targets[s] = g.knight[s] & enemy)) movers |= b & (0 - b);
    }
    for (uint64_t b = own & pos.piece_bits[P_KING]; b; b &= b - 1) {
        const int32_t s = lowest_square(b);
        if ((targets[s] = g.king[s] & enemy)) movers |= b & (0 - b);
    }
    for (uint64_t b = own & pos.piece_bits[P_BISHOP]; b; b &= b - 1) {
        const int32_t s = lowest_square(b);
        if ((targets[s] = bishop_attacks(s, occupied) & enemy)) movers |= b & (0 - b);
    }
    for (uint64_t b = own & pos.piece_bits[P_ROOK]; b; b &= b - 1) {
        const int32_t s = lowest_square(b);
        if ((targets[s] = rook_attacks(s, occupied) & enemy)) movers |= b & (0 - b);
    }
    for (uint64_t b = own & pos.piece_bits[P_QUEEN]; b; b &= b - 1) {
        const int32_t s = lowest_square(b);
        if ((targets[s] = (rook_attacks(s, occupied) | bishop_attacks(s, occupied)) & enemy)) movers |= b & (0 - b);
    }
    for (; movers; movers &= movers - 1) {
        const int32_t s = lowest_square(movers);
        const int32_t pc = pos.board_piece[s];
        const uint64_t t = targets[s];
        switch (pc) {
            case P_PAWN: pawn_moves<false>(pos, out, s, occupied); break;
            case P_KNIGHT:
            case P_KING:
                for (uint64_t x = t; x; x &= x - 1) push_capture(pos, out, s, lowest_square(x), MB_CAPTURE, pc);
                break;
            case P_BISHOP:
                for (int32_t d : bishop_directions)
                    if (uint64_t x = t & g.ray[d][s]) push_capture(pos, out, s, lowest_square(x), MB_CAPTURE, pc);
                break;
            case P_ROOK:
                for (int32_t d : rook_directions)
                    if (uint64_t x = t & g.ray[d][s]) push_capture(pos, out, s, lowest_square(x), MB_CAPTURE, pc);
                break;
            default:
                for (int32_t d = 0; d < 8; d++)
                    if (uint64_t x = t & g.ray[d][s]) push_capture(pos, out, s, lowest_square(x), MB_CAPTURE, pc);
                break;
        }
    }
    en_passant_captures(pos, out);
    pos.ply_move_start[pos.search_ply + 1] = pos.ply_move_start[pos.search_ply] + int32_t(out - first);
}

}  // namespace

void start_selection(Position& pos) {
    const int32_t first = pos.ply_move_start[pos.search_ply], end = pos.ply_move_start[pos.search_ply + 1];
    for (int32_t k = first; k < end; k++) {
        const int32_t score = pos.move_stack[k].order_score;
        pos.selection_keys[k] = score < -1 ? -1 : score;
    }
}

int32_t select_move(Position& pos, int32_t i) {
    const int32_t end = pos.ply_move_start[pos.search_ply + 1];
    const int32_t* keys = pos.selection_keys;
    int32_t best_key = -1;
    for (int32_t j = i; j < end; j++) best_key = keys[j] > best_key ? keys[j] : best_key;
    int32_t best = i;
    while (!(keys[best] == best_key || keys[best + 1] == best_key || keys[best + 2] == best_key ||
             keys[best + 3] == best_key))
        best += 4;
    while (keys[best] != best_key) best++;
    select_entry(pos, i, best);
    return best;
}

void select_entry(Position& pos, int32_t i, int32_t k) {
    if (k == i) return;
    pos.selection_keys[k] = pos.selection_keys[i];
    const ScoredMove t = pos.move_stack[i];
    pos.move_stack[i] = pos.move_stack[k];
    pos.move_stack[k] = t;
}

void generate_moves_synced(Position& pos) { generate(pos); }
void generate_captures_synced(Position& pos) { captures(pos); }

void generate_moves(Position& pos) {
    sync_board_state(pos);
    generate_moves_synced(pos);
}

void generate_captures(Position& pos) {
    sync_board_state(pos);
    generate_captures_synced(pos);
}

}  // namespace orza
