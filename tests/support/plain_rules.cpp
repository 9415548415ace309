// SPDX-License-Identifier: MIT
// Reference rules: the plainest rendering of attack tests, generation and make/unmake.
#include "support/plain_rules.h"
#include "support/test_position.h"

#include "position/attacks.h"
#include "position/keys.h"
#include "position/movegen.h"

namespace plain {

using namespace orza;

int32_t square_attacked(int32_t square, int32_t by_side) {
    for (int32_t j = 0; j < 64; j++) {
        if (pos.board_color[j] != by_side) continue;
        int32_t p = pos.board_piece[j];
        if (p == P_PAWN) {
            if (by_side == WHITE) {
                if ((j & 7) != 0 && square == j - 9) return 1;
                if ((j & 7) != 7 && square == j - 7) return 1;
            } else {
                if ((j & 7) != 0 && square == j + 7) return 1;
                if ((j & 7) != 7 && square == j + 9) return 1;
            }
            continue;
        }
        for (int32_t i = 0; i < piece_step_count[p]; i++) {
            int32_t d = piece_steps[p][i];
            int32_t n = j;
            for (;;) {
                n = padded_board[padded_index[n] + d];
                if (n == -1) break;
                if (n == square) return 1;
                if (pos.board_color[n] != VACANT) break;
                if (!piece_slides[p]) break;
            }
        }
    }
    return 0;
}

int32_t find_king(int32_t king_color) {
    for (int32_t k = 0; k < 64; k++)
        if (pos.board_piece[k] == P_KING && pos.board_color[k] == king_color) return k;
    return -1;
}

int32_t king_in_check(int32_t king_color) {
    int32_t k = find_king(king_color);
    return k == -1 ? 1 : square_attacked(k, king_color ^ 1);
}

namespace {

struct Lister {
    std::vector<ScoredMove> list;

    void promotions(int32_t from, int32_t to, int32_t bits) {
        for (int32_t q = P_KNIGHT; q <= P_QUEEN; q++)
            list.push_back({make_move_word(from, to, q, bits + MB_PROMOTE), 1000000 + 10 * q});
    }

    void push(int32_t from, int32_t to, int32_t bits) {
        bool far_rank = pos.side_to_move == WHITE ? to < 8 : to >= 56;
        if ((bits & MB_PAWN) && far_rank) {
            promotions(from, to, bits);
            return;
        }
        int32_t score = pos.board_color[to] != VACANT ? 1000000 + 10 * pos.board_piece[to] - pos.board_piece[from]
                                                      : searcher.history[from][to];
        list.push_back({make_move_word(from, to, 0, bits), score});
    }

    void pawn_captures(int32_t s) {
        if (pos.side_to_move == WHITE) {
            if ((s & 7) != 0 && pos.board_color[s - 9] == BLACK) push(s, s - 9, 17);
            if ((s & 7) != 7 && pos.board_color[s - 7] == BLACK) push(s, s - 7, 17);
        } else {
            if ((s & 7) != 0 && pos.board_color[s + 7] == WHITE) push(s, s + 7, 17);
            if ((s & 7) != 7 && pos.board_color[s + 9] == WHITE) push(s, s + 9, 17);
        }
    }

    void piece_moves(int32_t s, int32_t pc, bool quiet) {
        for (int32_t i = 0; i < piece_step_count[pc]; i++) {
            int32_t d = piece_steps[pc][i];
            int32_t n = s;
            for (;;) {
                n = padded_board[padded_index[n] + d];
                if (n == -1) break;
                if (pos.board_color[n] != VACANT) {
                    if (pos.board_color[n] == (pos.side_to_move ^ 1)) push(s, n, MB_CAPTURE);
                    break;
                }
                if (quiet) push(s, n, 0);
                if (!piece_slides[pc]) break;
            }
        }
    }

    void en_passant() {
        int32_t e = pos.ep_target;
        if (e == -1) return;
        if (pos.side_to_move == WHITE) {
            if ((e & 7) != 0 && pos.board_color[e + 7] == WHITE && pos.board_piece[e + 7] == P_PAWN) push(e + 7, e, 21);
            if ((e & 7) != 7 && pos.board_color[e + 9] == WHITE && pos.board_piece[e + 9] == P_PAWN) push(e + 9, e, 21);
        } else {
            if ((e & 7) != 0 && pos.board_color[e - 9] == BLACK && pos.board_piece[e - 9] == P_PAWN) push(e - 9, e, 21);
            if ((e & 7) != 7 && pos.board_color[e - 7] == BLACK && pos.board_piece[e - 7] == P_PAWN) push(e - 7, e, 21);
        }
    }
};

struct CastleRule {
    int32_t king_to;
    int32_t empty[3];
    int32_t empty_count;
    int32_t safe[2];
    int32_t rook_from;
    int32_t rook_to;
};

constexpr CastleRule castle_rules[4] = {
    {62, {61, 62, 0}, 2, {61, 62}, 63, 61},
    {58, {57, 58, 59}, 3, {58, 59}, 56, 59},
    {6, {5, 6, 0}, 2, {5, 6}, 7, 5},
    {2, {1, 2, 3}, 3, {2, 3}, 0, 3},
};

const CastleRule& castle_rule(int32_t king_to) {
    for (const CastleRule& r : castle_rules)
        if (r.king_to == king_to) return r;
    return castle_rules[3];
}

}  // namespace

std::vector<ScoredMove> generate_moves() {
    Lister g;
    for (int32_t s = 0; s < 64; s++) {
        if (pos.board_color[s] != pos.side_to_move) continue;
        int32_t pc = pos.board_piece[s];
        if (pc == P_PAWN) {
            g.pawn_captures(s);
            if (pos.side_to_move == WHITE) {
                if (pos.board_color[s - 8] == VACANT) {
                    g.push(s, s - 8, 16);
                    if (s >= 48 && pos.board_color[s - 16] == VACANT) g.push(s, s - 16, 24);
                }
            } else {
                if (pos.board_color[s + 8] == VACANT) {
                    g.push(s, s + 8, 16);
                    if (s <= 15 && pos.board_color[s + 16] == VACANT) g.push(s, s + 16, 24);
                }
            }
        } else {
            g.piece_moves(s, pc, true);
        }
    }
    if (pos.side_to_move == WHITE) {
        if (pos.castle_rights & 1) g.push(60, 62, MB_CASTLE);
        if (pos.castle_rights & 2) g.push(60, 58, MB_CASTLE);
    } else {
        if (pos.castle_rights & 4) g.push(4, 6, MB_CASTLE);
        if (pos.castle_rights & 8) g.push(4, 2, MB_CASTLE);
    }
    g.en_passant();
    return g.list;
}

std::vector<ScoredMove> generate_captures() {
    Lister g;
    for (int32_t s = 0; s < 64; s++) {
        if (pos.board_color[s] != pos.side_to_move) continue;
        int32_t pc = pos.board_piece[s];
        if (pc == P_PAWN) {
            g.pawn_captures(s);
            if (pos.side_to_move == WHITE) {
                if (s <= 15 && pos.board_color[s - 8] == VACANT) g.push(s, s - 8, 16);
            } else {
                if (s >= 48 && pos.board_color[s + 8] == VACANT) g.push(s, s + 8, 16);
            }
        } else {
            g.piece_moves(s, pc, false);
        }
    }
    g.en_passant();
    return g.list;
}

int32_t make_move(Move m) {
    int32_t from = move_from(m), to = move_to(m), bits = move_bits(m);
    if (bits & MB_CASTLE) {
        int32_t king = find_king(pos.side_to_move);
        if (king == -1 || square_attacked(king, pos.side_to_move ^ 1)) return 0;
        const CastleRule& rule = castle_rule(to);
        for (int32_t i = 0; i < rule.empty_count; i++)
            if (pos.board_color[rule.empty[i]] != VACANT) return 0;
        for (int32_t sq : rule.safe)
            if (square_attacked(sq, pos.side_to_move ^ 1)) return 0;
        pos.board_color[rule.rook_to] = pos.board_color[rule.rook_from];
        pos.board_piece[rule.rook_to] = pos.board_piece[rule.rook_from];
        pos.board_color[rule.rook_from] = VACANT;
        pos.board_piece[rule.rook_from] = VACANT;
    }
    pos.search_ply++;
    pos.game_record[pos.game_ply] = {
        m, pos.board_piece[to], pos.castle_rights, pos.ep_target, pos.halfmove_clock, pos.position_key};
    pos.game_ply++;
    pos.castle_rights = pos.castle_rights & castle_keep_mask[from] & castle_keep_mask[to];
    if (bits & MB_DOUBLE_PUSH)
        pos.ep_target = pos.side_to_move == WHITE ? to + 8 : to - 8;
    else
        pos.ep_target = -1;
    pos.halfmove_clock = (bits & (MB_CAPTURE | MB_PAWN)) ? 0 : pos.halfmove_clock + 1;
    pos.board_color[to] = pos.side_to_move;
    pos.board_piece[to] = (bits & MB_PROMOTE) ? move_promotion(m) : pos.board_piece[from];
    pos.board_color[from] = VACANT;
    pos.board_piece[from] = VACANT;
    if (bits & MB_EN_PASSANT) {
        int32_t victim = pos.side_to_move == WHITE ? to + 8 : to - 8;
        pos.board_color[victim] = VACANT;
        pos.board_piece[victim] = VACANT;
    }
    pos.side_to_move ^= 1;
    if (king_in_check(pos.side_to_move ^ 1)) {
        unmake_move();
        return 0;
    }
    pos.position_key = orza::key_from_scratch(pos);
    return 1;
}

void unmake_move() {
    pos.side_to_move ^= 1;
    pos.search_ply--;
    pos.game_ply--;
    const UndoRecord& r = pos.game_record[pos.game_ply];
    int32_t from = move_from(r.move), to = move_to(r.move), bits = move_bits(r.move);
    pos.castle_rights = r.saved_castle_rights;
    pos.ep_target = r.saved_ep_target;
    pos.halfmove_clock = r.saved_halfmove_clock;
    pos.position_key = r.saved_position_key;
    pos.board_color[from] = pos.side_to_move;
    pos.board_piece[from] = (bits & MB_PROMOTE) ? P_PAWN : pos.board_piece[to];
    if (r.captured_piece == VACANT) {
        pos.board_color[to] = VACANT;
        pos.board_piece[to] = VACANT;
    } else {
        pos.board_piece[to] = r.captured_piece;
        pos.board_color[to] = pos.side_to_move ^ 1;
    }
    if (bits & MB_CASTLE) {
        const CastleRule& rule = castle_rule(to);
        pos.board_color[rule.rook_from] = pos.side_to_move;
        pos.board_piece[rule.rook_from] = P_ROOK;
        pos.board_color[rule.rook_to] = VACANT;
        pos.board_piece[rule.rook_to] = VACANT;
    }
    if (bits & MB_EN_PASSANT) {
        int32_t victim = pos.side_to_move == WHITE ? to + 8 : to - 8;
        pos.board_color[victim] = pos.side_to_move ^ 1;
        pos.board_piece[victim] = P_PAWN;
    }
}

uint64_t perft(int32_t depth) {
    if (depth == 0) return 1;
    std::vector<ScoredMove> list = generate_moves();
    uint64_t total = 0;
    for (const ScoredMove& sm : list) {
        if (!make_move(sm.move)) continue;
        total += perft(depth - 1);
        unmake_move();
    }
    return total;
}

void pick_best_move(std::vector<ScoredMove>& list, std::size_t i) {
    std::size_t best = i;
    int32_t best_score = -1;
    for (std::size_t j = i; j < list.size(); j++) {
        if (list[j].order_score > best_score) {
            best = j;
            best_score = list[j].order_score;
        }
    }
    ScoredMove t = list[i];
    list[i] = list[best];
    list[best] = t;
}

}  // namespace plain
