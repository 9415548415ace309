// SPDX-License-Identifier: MIT
// Board geometry (the 10 x 12 padded board, piece steps, castling masks) and attack tests.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace orza {

// Padded cell -> square 0-63, or -1 for a border cell.
// clang-format off
constexpr int32_t padded_board[120] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1,  0,  1,  2,  3,  4,  5,  6,  7, -1,
    -1,  8,  9, 10, 11, 12, 13, 14, 15, -1,
    -1, 16, 17, 18, 19, 20, 21, 22, 23, -1,
    -1, 24, 25, 26, 27, 28, 29, 30, 31, -1,
    -1, 32, 33, 34, 35, 36, 37, 38, 39, -1,
    -1, 40, 41, 42, 43, 44, 45, 46, 47, -1,
    -1, 48, 49, 50, 51, 52, 53, 54, 55, -1,
    -1, 56, 57, 58, 59, 60, 61, 62, 63, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
};
// clang-format on

// Square -> its padded cell.
// clang-format off
constexpr int32_t padded_index[64] = {
    21, 22, 23, 24, 25, 26, 27, 28,
    31, 32, 33, 34, 35, 36, 37, 38,
    41, 42, 43, 44, 45, 46, 47, 48,
    51, 52, 53, 54, 55, 56, 57, 58,
    61, 62, 63, 64, 65, 66, 67, 68,
    71, 72, 73, 74, 75, 76, 77, 78,
    81, 82, 83, 84, 85, 86, 87, 88,
    91, 92, 93, 94, 95, 96, 97, 98,
};
// clang-format on

constexpr int32_t piece_step_count[6] = {0, 8, 4, 4, 8, 8};
constexpr int32_t piece_slides[6] = {0, 0, 1, 1, 1, 0};
// clang-format off
constexpr int32_t piece_steps[6][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {-21, -19, -12, -8, 8, 12, 19, 21},
    {-11, -9, 9, 11, 0, 0, 0, 0},
    {-10, -1, 1, 10, 0, 0, 0, 0},
    {-11, -10, -9, -1, 1, 9, 10, 11},
    {-11, -10, -9, -1, 1, 9, 10, 11},
};
// clang-format on

// The squares of file a and of file h.
constexpr uint64_t FILE_A = 0x0101010101010101ull;
constexpr uint64_t FILE_H = FILE_A << 7;

// Castling, one rule a right, in the order of the right's bit in castle_rights (1 White's king
// side, 2 White's queen side, 4 Black's king side, 8 Black's queen side: colour c's rules are
// entries 2c and 2c + 1). The king's and the rook's squares before and after, the squares
// between them that must be empty, and the two squares the king crosses and reaches, which must
// not be attacked (nor may the one it leaves).
struct CastleRule {
    int32_t right;
    int32_t color;
    int32_t king_from, king_to;
    int32_t rook_from, rook_to;
    uint64_t empty;
    int32_t safe[2];
};

// clang-format off
constexpr CastleRule castle_rules[4] = {
    {1, WHITE, 60, 62, 63, 61, uint64_t(1) << 61 | uint64_t(1) << 62, {61, 62}},
    {2, WHITE, 60, 58, 56, 59, uint64_t(1) << 57 | uint64_t(1) << 58 | uint64_t(1) << 59, {58, 59}},
    {4, BLACK, 4, 6, 7, 5, uint64_t(1) << 5 | uint64_t(1) << 6, {5, 6}},
    {8, BLACK, 4, 2, 0, 3, uint64_t(1) << 1 | uint64_t(1) << 2 | uint64_t(1) << 3, {2, 3}},
};
// clang-format on

// The rule of a castling move by the king's destination; the last rule for any square that is
// none of the others', so that a move word no generator gives still reads a rule.
constexpr const CastleRule& castle_rule_to(int32_t king_to) {
    for (const CastleRule& rule : castle_rules)
        if (rule.king_to == king_to) return rule;
    return castle_rules[3];
}

// Castling rights that survive a move leaving or reaching each square: all but those whose king
// or rook stands there at home.
struct CastleKeepMask {
    int32_t keep[64];
    constexpr int32_t operator[](int32_t s) const { return keep[s]; }
};

constexpr CastleKeepMask make_castle_keep_mask() {
    CastleKeepMask m{};
    for (int32_t s = 0; s < 64; s++) m.keep[s] = 15;
    for (const CastleRule& rule : castle_rules) {
        m.keep[rule.king_from] &= ~rule.right;
        m.keep[rule.rook_from] &= ~rule.right;
    }
    return m;
}

inline constexpr CastleKeepMask castle_keep_mask = make_castle_keep_mask();

// True when any piece of by_side attacks square, whatever stands on it.
bool square_attacked(Position& pos, int32_t square, int32_t by_side);
// True when king_color's king is attacked, or when that side has no king.
bool king_in_check(Position& pos, int32_t king_color);

// Bitboard geometry derived from the tables above (bit s stands for square s). The eight
// directions are the queen's steps in table order: -11, -10, -9, -1, 1, 9, 10, 11 on the padded
// board, that is -9, -8, -7, -1, 1, 7, 8, 9 on the 0-63 numbering; 0-3 run towards lower squares.
constexpr int32_t direction_delta[8] = {-9, -8, -7, -1, 1, 7, 8, 9};
constexpr int32_t bishop_directions[4] = {0, 2, 5, 7};
constexpr int32_t rook_directions[4] = {1, 3, 4, 6};

struct BitGeometry {
    uint64_t knight[64];             // squares a knight on s reaches
    uint64_t king[64];               // squares a king on s reaches
    uint64_t pawn_attacks[2][64];    // squares a pawn of the colour on s attacks
    uint64_t pawn_attackers[2][64];  // squares from which a pawn of the colour attacks s
    uint64_t ray[8][64];             // squares from s outwards in direction d, to the edge
    int8_t ray_stop[8][64];          // the square number one step past the ray's last square
    uint64_t rook_lines[64];         // union of the four rook rays
    uint64_t bishop_lines[64];       // union of the four bishop rays
    uint64_t between[64][64];        // squares strictly between two squares on one line, else 0
};

constexpr BitGeometry make_bit_geometry() {
    BitGeometry g{};
    for (int32_t s = 0; s < 64; s++) {
        for (int32_t i = 0; i < 8; i++) {
            int32_t n = padded_board[padded_index[s] + piece_steps[P_KNIGHT][i]];
            if (n != -1) g.knight[s] |= uint64_t(1) << n;
            n = padded_board[padded_index[s] + piece_steps[P_KING][i]];
            if (n != -1) g.king[s] |= uint64_t(1) << n;
        }
        for (int32_t d = 0; d < 8; d++) {
            int32_t n = s, last = s;
            for (;;) {
                n = padded_board[padded_index[n] + piece_steps[P_KING][d]];
                if (n == -1) break;
                g.ray[d][s] |= uint64_t(1) << n;
                last = n;
            }
            g.ray_stop[d][s] = int8_t(last + direction_delta[d]);
        }
        for (int32_t d : rook_directions) g.rook_lines[s] |= g.ray[d][s];
        for (int32_t d : bishop_directions) g.bishop_lines[s] |= g.ray[d][s];
    }
    // Pawn geometry on the 0-63 numbering, with the column tests that stop wrapping.
    for (int32_t j = 0; j < 64; j++) {
        int32_t targets[2][2] = {{(j & 7) != 0 ? j - 9 : -1, (j & 7) != 7 ? j - 7 : -1},
                                 {(j & 7) != 0 ? j + 7 : -1, (j & 7) != 7 ? j + 9 : -1}};
        for (int32_t c = 0; c < 2; c++)
            for (int32_t t : targets[c])
                if (t >= 0 && t < 64) {
                    g.pawn_attacks[c][j] |= uint64_t(1) << t;
                    g.pawn_attackers[c][t] |= uint64_t(1) << j;
                }
    }
    for (int32_t a = 0; a < 64; a++)
        for (int32_t d = 0; d < 8; d++) {
            uint64_t walked = 0;
            for (int32_t n = a;;) {
                n = padded_board[padded_index[n] + piece_steps[P_KING][d]];
                if (n == -1) break;
                g.between[a][n] = walked;
                walked |= uint64_t(1) << n;
            }
        }
    return g;
}

inline constexpr BitGeometry bit_geometry = make_bit_geometry();

inline int32_t lowest_square(uint64_t b) { return __builtin_ctzll(b); }
inline int32_t highest_square(uint64_t b) { return 63 - __builtin_clzll(b); }

// Slider attacks by table: for a square, the occupied squares that can stop a slider (its lines
// without their last squares) times a multiplier found to send every such set with its own
// attack set to its own slot, the product's top bits naming the slot. The tables are filled
// before main by walking the rays of every set.
struct SliderTable {
    uint64_t mask;
    uint64_t multiplier;
    const uint64_t* attacks;
    int32_t shift;
};
extern SliderTable rook_table[64];
extern SliderTable bishop_table[64];

// The squares a rook or bishop on s reaches with the given squares occupied: each line up to and
// including its first occupied square.
inline uint64_t rook_attacks(int32_t s, uint64_t occupied) {
    const SliderTable& t = rook_table[s];
    return t.attacks[((occupied & t.mask) * t.multiplier) >> t.shift];
}
inline uint64_t bishop_attacks(int32_t s, uint64_t occupied) {
    const SliderTable& t = bishop_table[s];
    return t.attacks[((occupied & t.mask) * t.multiplier) >> t.shift];
}

// square_attacked on a board given by its occupied squares and the squares of by_side's pieces
// (the piece codes are read from piece_bits): the attack test looks outwards from the target,
// which finds the same attackers as walking each attacker's rays towards it.
inline bool attacked_on(const Position& pos, int32_t square, int32_t by_side, uint64_t occupied, uint64_t attackers) {
    const BitGeometry& g = bit_geometry;
    if (g.pawn_attackers[by_side][square] & attackers & pos.piece_bits[P_PAWN]) return 1;
    if (g.knight[square] & attackers & pos.piece_bits[P_KNIGHT]) return 1;
    if (g.king[square] & attackers & pos.piece_bits[P_KING]) return 1;
    uint64_t sliders = ((g.rook_lines[square] & (pos.piece_bits[P_ROOK] | pos.piece_bits[P_QUEEN])) |
                        (g.bishop_lines[square] & (pos.piece_bits[P_BISHOP] | pos.piece_bits[P_QUEEN]))) &
                       attackers;
    for (; sliders; sliders &= sliders - 1)
        if (!(g.between[square][lowest_square(sliders)] & occupied)) return 1;
    return 0;
}

// square_attacked and king_in_check on the derived state, which must be in step with the board
// (as it is inside the search and perft).
inline bool square_attacked_synced(const Position& pos, int32_t square, int32_t by_side) {
    return attacked_on(pos, square, by_side, pos.color_bits[WHITE] | pos.color_bits[BLACK], pos.color_bits[by_side]);
}
inline bool king_in_check_synced(const Position& pos, int32_t king_color) {
    uint64_t kings = pos.piece_bits[P_KING] & pos.color_bits[king_color];
    return kings ? square_attacked_synced(pos, lowest_square(kings), king_color ^ 1) : 1;
}

// Legality without making the move, for a generated move of the side to move that is neither
// castling nor en passant (both keep the test make_move makes). A move that stays on the board
// is illegal exactly when the mover's king (the lowest one, as king_in_check reads it) is then
// attacked; apart from a king move that can only come about through the square the piece
// leaves, so only the pinned pieces and the king need the full test, unless the side to move is
// in check or has no king. pieces_to_verify gives those squares (every square in the last two
// cases); a move from any other square is legal.
// in_check: king_in_check_synced(side_to_move), when the caller has it (else -1).
inline uint64_t pieces_to_verify(const Position& pos, int32_t in_check = -1) {
    const BitGeometry& g = bit_geometry;
    const int32_t us = pos.side_to_move, them = us ^ 1;
    const uint64_t kings = pos.piece_bits[P_KING] & pos.color_bits[us];
    if (!kings) return ~uint64_t(0);
    const int32_t king = lowest_square(kings);
    const uint64_t occupied = pos.color_bits[WHITE] | pos.color_bits[BLACK], enemy = pos.color_bits[them];
    if (in_check > 0) return ~uint64_t(0);
    // Check by a pawn, knight or king (attacked_on's first tests); then each enemy slider on a
    // line through the king: nothing between is a check, one piece between a pin.
    if (in_check < 0 &&
        ((g.pawn_attackers[them][king] & enemy & pos.piece_bits[P_PAWN]) |
         (g.knight[king] & enemy & pos.piece_bits[P_KNIGHT]) | (g.king[king] & enemy & pos.piece_bits[P_KING])))
        return ~uint64_t(0);
    uint64_t verify = kings;
    uint64_t snipers = ((g.rook_lines[king] & (pos.piece_bits[P_ROOK] | pos.piece_bits[P_QUEEN])) |
                        (g.bishop_lines[king] & (pos.piece_bits[P_BISHOP] | pos.piece_bits[P_QUEEN]))) &
                       enemy;
    for (; snipers; snipers &= snipers - 1) {
        const uint64_t between = g.between[king][lowest_square(snipers)] & occupied;
        if (!between) return ~uint64_t(0);
        if (!(between & (between - 1))) verify |= between;
    }
    return verify & pos.color_bits[us];
}

// The full test: whether the mover's king stands unattacked on the board m would leave.
inline bool leaves_king_unattacked(const Position& pos, Move m) {
    const int32_t from = move_from(m), to = move_to(m);
    const int32_t us = pos.side_to_move;
    const uint64_t from_bit = uint64_t(1) << from, to_bit = uint64_t(1) << to;
    const uint64_t occupied = ((pos.color_bits[WHITE] | pos.color_bits[BLACK]) & ~from_bit) | to_bit;
    uint64_t kings = pos.piece_bits[P_KING] & pos.color_bits[us] & ~from_bit;
    if (pos.piece_bits[P_KING] & from_bit && !(move_bits(m) & MB_PROMOTE)) kings |= to_bit;
    if (!kings) return false;
    return !attacked_on(pos, lowest_square(kings), us ^ 1, occupied, pos.color_bits[us ^ 1] & ~to_bit);
}

// make_move_synced's verdict on m, given pieces_to_verify() of the position.
inline bool ordinary_move_is_legal(const Position& pos, Move m, uint64_t verify) {
    return !(verify >> move_from(m) & 1) || leaves_king_unattacked(pos, m);
}

}  // namespace orza
