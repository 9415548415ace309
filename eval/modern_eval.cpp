// SPDX-License-Identifier: MIT
// The modern search's evaluation. Every term has a middlegame and an endgame part; the two sums
// are blended by the game phase (the knights, bishops, rooks and queens left), and the endgame
// part is scaled down in drawish endings. Pawn structure, which changes seldom in a search, is
// kept per thread in a small table by pawn placement.
#include "eval/modern_eval.h"

#include <cstdio>
#include <cstdlib>

#include "position/attacks.h"
#include "position/popcnt.h"

// Builds that ask the processor for the population count instruction keep two versions of the
// evaluation, one compiled for it and a portable one; every other build has one version.

namespace orza {

namespace {

struct Score {
    int32_t mg, eg;
};
constexpr Score operator+(Score a, Score b) { return {a.mg + b.mg, a.eg + b.eg}; }
constexpr Score operator-(Score a, Score b) { return {a.mg - b.mg, a.eg - b.eg}; }
constexpr Score operator*(int32_t k, Score a) { return {k * a.mg, k * a.eg}; }
inline Score& operator+=(Score& a, Score b) { return a = a + b; }

// Material and piece-square tables: the values of PeSTO's evaluation function as published on
// the Chess Programming Wiki (tuned by Ronald Friederich for RofChade), tuned again with every
// other weight of this file by tools/tune (orza-tune) on quiet positions of Stockfish's games.
// Tables read from White's side with a8 first, as the squares here are numbered; Black's pieces
// read the mirrored square.
constexpr int32_t value_mg[6] = {80, 334, 363, 471, 1056, 0};
constexpr int32_t value_eg[6] = {93, 324, 326, 566, 973, 0};

// clang-format off
constexpr int32_t table_mg[6][64] = {
    {   0,   0,   0,   0,   0,   0,   0,   0,
       92, 133,  66,  97,  70, 127,  33, -15,
       -4,   3,  29,  31,  67,  51,  31, -12,
       -6,   1,   9,  13,  28,  17,  19, -15,
      -14,  -9,   3,  13,  15,  14,  11, -16,
      -25, -18, -15,  -5,   0,   0,  13, -18,
      -22, -13, -11, -13, -11,  11,  19, -20,
        0,   0,   0,   0,   0,   0,   0,   0},
    {-168, -89, -34, -49,  61, -99, -16,-106,
      -68, -35,  68,  35,  25,  60,   6, -16,
      -43,  66,  41,  66,  76, 121,  71,  43,
      -10,   9,  31,  37,  26,  64,  10,  25,
        2,   2,  11,  16,  26,  25,  23, -10,
      -19,  -3,   5,  18,  25,   3,  24, -14,
      -35, -53, -13,   2,  10,  11,  -6, -19,
     -106, -27, -51, -27, -11, -27, -28, -25},
    { -32,   4, -79, -37, -25, -42,   8,  -8,
      -29,  17, -15, -12,  28,  59,  12, -45,
      -16,  33,  40,  42,  36,  51,  37,  -4,
       -3,   9,  14,  47,  29,  29,  10,  -1,
       -4,   7,  11,  29,  26,  12,   9,  -3,
       -6,  22,   9,  11,  18,  25,  16,  10,
       12,  12,  23,   0,   8,  18,  22,   4,
      -21,   6, -10, -20, -17,  -6, -22, -21},
    {  33,  44,  31,  50,  60,  11,  29,  47,
       27,  30,  54,  60,  79,  63,  29,  39,
       -1,  20,  26,  38,  17,  47,  58,  19,
      -16, -10,  12,  24,  23,  34,   3, -16,
      -43, -27,  -8,  -3,   8,  -3,   5, -18,
      -46, -22, -16, -14,  -6,  -2,   0, -30,
      -44, -24, -24,  -3,  -3,   4,  -7, -62,
      -28, -13,  -8,   8,   6,   4, -16, -28},
    { -27,   1,  31,  13,  59,  45,  45,  42,
      -17, -29,  -6,   3, -15,  56,  26,  51,
      -11, -16,   7,   8,  28,  53,  45,  49,
      -25, -23, -15,  -8,   1,  16,  -8,   7,
       -3, -26,  -8, -13,  -2,  -7,   4,  -3,
       -9,   5,  -8,  -7,  -5,   1,   4,   6,
      -31,  -9,  11,  -1,   6,  17,  -4,  -2,
       -2, -15,  -3,   2,  -8, -19, -32, -45},
    { -64,  25,  17, -13, -54, -33,   3,  13,
       30,  -1, -19,  -6,  -6,  -5, -38, -29,
       -9,  25,   2, -15, -19,   3,  21, -22,
      -17, -20, -11, -29, -31, -28, -13, -35,
      -48,   2, -26, -40, -52, -42, -31, -49,
      -18, -13, -20, -43, -42, -33,  -4, -23,
        4,   8,  -3, -53, -47, -25,   8,   3,
       -2,  40,  11, -55, -16, -40,  15,  10},
};

constexpr int32_t table_eg[6][64] = {
    {   0,   0,   0,   0,   0,   0,   0,   0,
      136, 177, 155, 136, 153, 140, 171, 176,
       78,  83,  63,  57,  64,  49,  76,  62,
       20,  11,  21,  -5,   3,  -6,   9,  11,
       21,   9,   3,   0,   0,  -3,  -2,   2,
       11,  15,   8,  11,   1,   5, -12,  -3,
       21,  30,  17,  22,  14,  17,   4,   6,
        0,   0,   0,   0,   0,   0,   0,   0},
    { -58, -36, -12, -26, -31, -28, -61, -98,
      -26,  -1, -26,  -5,  -5, -24, -23, -49,
      -20, -10,   4,  12,  -1, -14, -17, -43,
      -14,  -6,  18,  29,  16,  12,  11, -15,
      -20,  -6,   9,  21,  22,  14,  -1, -10,
      -23,   1,  -5,  15,  15,  -2, -13, -30,
      -43, -21,  -4,  -1,  -9, -22, -13, -45,
      -33, -45, -14, -14, -20, -17, -50, -64},
    { -13, -19,  -5,  -6,  -5,  -7, -12, -21,
       -7,  -3,   4,  -8,  -4,  -8,  -8, -13,
        3, -13,  -1,  -4,   0,   5,  -2,   1,
       -3,  12,  -1,  17,  11,  -5,  -1,  13,
       -3,  -1,  22,  11,   7,  12,   1, -14,
      -12,  11,   8,   8,  13,   4,  -6, -12,
      -11, -18, -11,  -1,  -3, -12, -15, -25,
      -19, -13, -14,  -3,  -5, -19,  -4, -15},
    {  11,   8,  13,  15,   5,  21,   6,  14,
        5,   9,   6,   5,  -6,  -1,  10,   2,
        8,   4,   6,   5,  -3,  -4,  -5,  -2,
       17,  13,  13,   5,   6,   5,   8,   6,
       11,   8,  13,   7,  -3,   3,  -4,  -8,
        4,   5,  -1,   5,  -5, -10,  -4, -14,
        2,  -3,  -3,   1,  -7, -15,  -5,   5,
      -13,  -9,  -1, -15, -11, -18,   1, -17},
    {  -7,  22,  22,  27,  28,  21,  10,  19,
      -14,  24,  32,  42,  62,  23,  29,  -2,
      -17,   7,  12,  52,  48,  34,  20,   9,
        5,  27,  26,  49,  60,  39,  57,  38,
      -13,  28,  20,  46,  31,  36,  40,  26,
      -13, -27,  15,   6,  10,  16,   9,   6,
      -23, -24, -27, -23, -23, -25, -35, -33,
      -35, -28, -19, -42,  -5, -32, -21, -39},
    { -72, -29, -15, -15,  -8,  16,   5, -17,
      -10,  17,  13,  19,  20,  33,  22,   7,
        8,  16,  25,  15,  21,  31,  37,   8,
      -10,  19,  27,  22,  26,  21,  26,   1,
      -12,   2,  22,  22,  17,  23,   6,  -6,
      -24,   7,   8,  27,  19,   7,   5,  -2,
      -21,  -1,  -2,   9,   3,   3,  -4, -11,
      -23, -30, -28, -13, -30, -17, -19, -42},
};
// clang-format on

// The game phase: 24 with every knight, bishop, rook and queen of the initial position on the
// board, 0 with none.
constexpr int32_t phase_weight[6] = {0, 1, 1, 2, 4, 0};
constexpr int32_t PHASE_MAX = 24;

// Pawn structure.
constexpr Score DOUBLED = {-20, -8};
constexpr Score ISOLATED = {0, -21};
// A pawn with no pawn of its own beside or behind it on the files next to it, whose next square
// an enemy pawn attacks.
constexpr Score BACKWARD = {-1, -12};
// In the endgame, each step from the king to the nearest pawn.
constexpr int32_t KING_PAWN_DISTANCE = -15;
// A passed pawn by its rank from its own side (0: the first rank).
constexpr Score PASSED[8] = {{0, 0}, {-6, 11}, {-12, 23}, {-2, 35}, {27, 53}, {45, 62}, {49, 61}, {0, 0}};
// Weights of a passed pawn's endgame terms by rank: kings near its next square, a free path.
constexpr int32_t PASSED_WEIGHT[8] = {0, 0, 0, 1, 3, 6, 9, 0};
constexpr int32_t PASSED_ENEMY_KING = 5, PASSED_OWN_KING = 5;
constexpr Score PASSED_FREE = {5, 6};
// A pawn defended by a pawn or beside one, by its rank.
constexpr int32_t CONNECTED[8] = {0, 2, 13, 12, 28, 44, 39, 0};

// Pieces.
constexpr Score BISHOP_PAIR = {22, 80};
constexpr Score ROOK_OPEN = {33, -1};
constexpr Score ROOK_HALF_OPEN = {15, 14};
constexpr int32_t TEMPO = 15;
// A knight or bishop on the enemy's side of the board, defended by a pawn, where no enemy pawn
// can ever attack it.
constexpr Score KNIGHT_OUTPOST = {18, 17};
constexpr Score BISHOP_OUTPOST = {18, 9};
// Threats against a side's pieces: a knight, bishop, rook or queen attacked by a pawn, a rook or
// queen attacked by a knight or bishop, a queen attacked by a rook, and any piece attacked and
// not defended.
constexpr Score THREAT_BY_PAWN = {-39, -25};
constexpr Score THREAT_BY_MINOR = {-31, -11};
constexpr Score THREAT_BY_ROOK = {-29, -15};
constexpr Score HANGING = {-9, -34};

// Mobility: squares attacked that hold no piece of the mover's and no enemy pawn attacks, by
// piece. Each square below a typical count costs a slope, each above gains half of it.
struct MobilityTable {
    Score bonus[6][28];
};
constexpr MobilityTable make_mobility() {
    MobilityTable t{};
    const int32_t center[6] = {0, 4, 6, 6, 12, 0};
    const Score slope[6] = {{0, 0}, {6, -1}, {6, 3}, {3, 7}, {2, 6}, {0, 0}};
    for (int32_t p = P_KNIGHT; p <= P_QUEEN; p++)
        for (int32_t n = 0; n < 28; n++) {
            const int32_t d = n - center[p];
            t.bonus[p][n] = d <= 0 ? d * slope[p] : Score{d * slope[p].mg / 2, d * slope[p].eg / 2};
        }
    return t;
}
constexpr MobilityTable mobility = make_mobility();

// King safety: each knight, bishop, rook or queen attacking squares next to the enemy king adds
// its weight for each such square; two or more attackers cost the king's side the danger of the
// sum, in the middlegame.
constexpr int32_t KING_ATTACK_WEIGHT[6] = {0, 2, 2, 3, 5, 0};
constexpr int32_t KING_DANGER_MAX = 500;
constexpr int32_t king_danger(int32_t units) {
    const int32_t d = units * units / 6;
    return d < KING_DANGER_MAX ? d : KING_DANGER_MAX;
}
// Shelter of each file at and beside the king: by the distance of the nearest own pawn in front
// of the king (1 to 7 rows; 0: none), and an extra cost when the file has no enemy pawn either.
constexpr int32_t SHELTER[8] = {-29, -6, -13, -19, -22, -23, -21, -20};
constexpr int32_t SHELTER_OPEN_FILE = -12;

// Endgame scaling, out of 64.
constexpr int32_t SCALE_FULL = 64;

struct Tables {
    Score pst[2][6][64];          // material and square, by colour, piece, square
    uint64_t passed_span[2][64];  // squares in front of a pawn on its file and the files beside
    uint64_t front_file[2][64];   // squares in front of a pawn on its file
    uint64_t forward[2][8];       // squares of the rows in front of a row, from the colour's side
    uint64_t beside_files[8];     // the files next to a file
    int8_t distance[64][64];      // king steps between two squares
    uint64_t within[64][8];       // squares at most d king steps from a square
};

constexpr Tables make_tables() {
    Tables t{};
    for (int32_t p = 0; p < 6; p++)
        for (int32_t s = 0; s < 64; s++) {
            t.pst[WHITE][p][s] = {value_mg[p] + table_mg[p][s], value_eg[p] + table_eg[p][s]};
            t.pst[BLACK][p][s] = {value_mg[p] + table_mg[p][s ^ 56], value_eg[p] + table_eg[p][s ^ 56]};
        }
    for (int32_t s = 0; s < 64; s++)
        for (int32_t u = 0; u < 64; u++) {
            const int32_t df = (u & 7) - (s & 7), dr = (u >> 3) - (s >> 3);
            const int32_t af = df < 0 ? -df : df, ar = dr < 0 ? -dr : dr;
            t.distance[s][u] = int8_t(af > ar ? af : ar);
            for (int32_t d = af > ar ? af : ar; d < 8; d++) t.within[s][d] |= uint64_t(1) << u;
            const uint64_t bit = uint64_t(1) << u;
            if (af <= 1 && dr < 0) t.passed_span[WHITE][s] |= bit;
            if (af <= 1 && dr > 0) t.passed_span[BLACK][s] |= bit;
            if (af == 0 && dr < 0) t.front_file[WHITE][s] |= bit;
            if (af == 0 && dr > 0) t.front_file[BLACK][s] |= bit;
        }
    for (int32_t row = 0; row < 8; row++)
        for (int32_t u = 0; u < 64; u++) {
            if ((u >> 3) < row) t.forward[WHITE][row] |= uint64_t(1) << u;
            if ((u >> 3) > row) t.forward[BLACK][row] |= uint64_t(1) << u;
        }
    for (int32_t f = 0; f < 8; f++) {
        if (f > 0) t.beside_files[f] |= FILE_A << (f - 1);
        if (f < 7) t.beside_files[f] |= FILE_A << (f + 1);
    }
    return t;
}
constexpr Tables tables = make_tables();

// Bits set: by the processor's instruction (HARDWARE), or counted in place, where the build
// cannot assume the instruction and the builtin would call out.
template <bool HARDWARE>
inline int32_t popcount(uint64_t b) {
    if (HARDWARE) return __builtin_popcountll(b);
    b -= (b >> 1) & 0x5555555555555555ull;
    b = (b & 0x3333333333333333ull) + ((b >> 2) & 0x3333333333333333ull);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int32_t((b * 0x0101010101010101ull) >> 56);
}
inline int32_t relative_rank(int32_t c, int32_t s) { return c == WHITE ? 7 - (s >> 3) : s >> 3; }

// The pawn terms of one placement: material, squares and structure, White's minus Black's, and
// the passed pawns of both colours.
}  // namespace

struct ModernPawnSlot {
    uint64_t pawns[2];
    Score score;
    uint64_t passed;
    // Each colour's king terms of this placement (shelter, distance to the pawns) for the king on
    // king_square[c] - 1 (0: none kept).
    int16_t king_mg[2], king_eg[2];
    int8_t king_square[2];
};

namespace {

using PawnSlot = ModernPawnSlot;
constexpr int32_t PAWN_SLOT_BITS = 14;
// Evaluations kept, by the low bits of the position key (256 kB).
constexpr size_t EVALUATION_SLOTS = size_t(1) << 15;

Score pawn_side(int32_t c, uint64_t own, uint64_t enemy, uint64_t& passed) {
    Score v{0, 0};
    for (uint64_t b = own; b; b &= b - 1) {
        const int32_t s = lowest_square(b);
        v += tables.pst[c][P_PAWN][s];
        const uint64_t row = uint64_t(0xff) << (s & 56);
        if ((own & bit_geometry.pawn_attackers[c][s]) || (own & tables.beside_files[s & 7] & row)) {
            const int32_t r = relative_rank(c, s);
            v += Score{CONNECTED[r], CONNECTED[r] / 2};
        }
        const bool behind = own & tables.front_file[c][s];
        if (behind) v += DOUBLED;
        const uint64_t beside = own & tables.beside_files[s & 7];
        const int32_t next = c == WHITE ? s - 8 : s + 8;
        if (!beside)
            v += ISOLATED;
        else if (!(beside & ~tables.forward[c][s >> 3]) && (enemy & bit_geometry.pawn_attackers[c ^ 1][next]))
            v += BACKWARD;
        if (!behind && !(enemy & tables.passed_span[c][s])) {
            passed |= uint64_t(1) << s;
            v += PASSED[relative_rank(c, s)];
        }
    }
    return v;
}

PawnSlot& pawn_slot(ModernPawnTable& pawns, uint64_t white, uint64_t black) {
    const uint64_t h = (white * 0x9E3779B97F4A7C15ull) ^ (black * 0xC2B2AE3D27D4EB4Full);
    PawnSlot& slot = pawns.slots[h >> (64 - PAWN_SLOT_BITS)];
    if (slot.pawns[WHITE] != white || slot.pawns[BLACK] != black) {
        slot.pawns[WHITE] = white;
        slot.pawns[BLACK] = black;
        slot.passed = 0;
        slot.score = pawn_side(WHITE, white, black, slot.passed) - pawn_side(BLACK, black, white, slot.passed);
        slot.king_square[WHITE] = slot.king_square[BLACK] = 0;
    }
    return slot;
}

// The shelter of colour c's king on k from its pawns, and from the files around it.
int32_t shelter(int32_t c, int32_t k, uint64_t own, uint64_t enemy) {
    const int32_t file = k & 7, row = k >> 3;
    const int32_t first = file == 0 ? 0 : file - 1, last = file == 7 ? 7 : file + 1;
    int32_t v = 0;
    for (int32_t f = first; f <= last; f++) {
        const uint64_t ahead = tables.forward[c][row] & (FILE_A << f);
        const uint64_t mine = own & ahead;
        int32_t d = 0;
        if (mine) d = c == WHITE ? row - (highest_square(mine) >> 3) : (lowest_square(mine) >> 3) - row;
        v += SHELTER[d];
        if (!(enemy & (FILE_A << f)) && !mine) v += SHELTER_OPEN_FILE;
    }
    return v;
}

// The evaluation, with the hardware population count or without: inlined whole into each of
// the two versions below, the one compiled for the instruction and the portable one.
template <bool HARDWARE>
inline __attribute__((always_inline)) int32_t evaluate(const Position& pos, ModernPawnTable& table) {
    const uint64_t occupied = pos.color_bits[WHITE] | pos.color_bits[BLACK];
    uint64_t pawns[2], kings[2];
    for (int32_t c = 0; c < 2; c++) {
        pawns[c] = pos.piece_bits[P_PAWN] & pos.color_bits[c];
        kings[c] = pos.piece_bits[P_KING] & pos.color_bits[c];
    }
    const uint64_t pawn_attacks[2] = {((pawns[WHITE] & ~FILE_A) >> 9) | ((pawns[WHITE] & ~FILE_H) >> 7),
                                      ((pawns[BLACK] & ~FILE_A) << 7) | ((pawns[BLACK] & ~FILE_H) << 9)};
    const int32_t king_square[2] = {kings[WHITE] ? lowest_square(kings[WHITE]) : -1,
                                    kings[BLACK] ? lowest_square(kings[BLACK]) : -1};
    uint64_t king_zone[2];
    for (int32_t c = 0; c < 2; c++)
        king_zone[c] = king_square[c] < 0 ? 0 : bit_geometry.king[king_square[c]] | kings[c];

    PawnSlot& slot = pawn_slot(table, pawns[WHITE], pawns[BLACK]);
    // Squares each side attacks: with anything, with knights and bishops, with rooks.
    uint64_t attacked[2], by_minor[2] = {0, 0}, by_rook[2] = {0, 0};
    for (int32_t c = 0; c < 2; c++)
        attacked[c] = pawn_attacks[c] | (king_square[c] < 0 ? 0 : bit_geometry.king[king_square[c]]);
    Score side[2] = {{0, 0}, {0, 0}};
    int32_t phase = 0, pieces_value[2] = {0, 0}, attack_units[2] = {0, 0}, attackers[2] = {0, 0};
    for (int32_t c = 0; c < 2; c++) {
        const int32_t them = c ^ 1;
        const uint64_t own = pos.color_bits[c];
        const uint64_t area = ~own & ~pawn_attacks[them];
        Score v{0, 0};
        for (uint64_t b = own & ~(pos.piece_bits[P_PAWN] | pos.piece_bits[P_KING]); b; b &= b - 1) {
            const int32_t s = lowest_square(b), p = pos.board_piece[s];
            v += tables.pst[c][p][s];
            phase += phase_weight[p];
            pieces_value[c] += value_mg[p];
            uint64_t attacks;
            switch (p) {
                case P_KNIGHT:
                case P_BISHOP: {
                    attacks = p == P_KNIGHT ? bit_geometry.knight[s] : bishop_attacks(s, occupied);
                    by_minor[c] |= attacks;
                    const int32_t r = relative_rank(c, s);
                    if (r >= 3 && r <= 5 && (pawn_attacks[c] >> s & 1) &&
                        !(pawns[them] & tables.passed_span[c][s] & ~tables.front_file[c][s]))
                        v += p == P_KNIGHT ? KNIGHT_OUTPOST : BISHOP_OUTPOST;
                    break;
                }
                case P_ROOK: {
                    attacks = rook_attacks(s, occupied);
                    by_rook[c] |= attacks;
                    const uint64_t file = FILE_A << (s & 7);
                    if (!(pawns[c] & file)) v += pawns[them] & file ? ROOK_HALF_OPEN : ROOK_OPEN;
                    break;
                }
                default: attacks = rook_attacks(s, occupied) | bishop_attacks(s, occupied); break;
            }
            attacked[c] |= attacks;
            v += mobility.bonus[p][popcount<HARDWARE>(attacks & area)];
            if (attacks & king_zone[them]) {
                attackers[c]++;
                attack_units[c] += KING_ATTACK_WEIGHT[p] * popcount<HARDWARE>(attacks & king_zone[them]);
            }
        }
        const uint64_t bishops = own & pos.piece_bits[P_BISHOP];
        if (bishops & (bishops - 1)) v += BISHOP_PAIR;
        if (king_square[c] >= 0) {
            v += tables.pst[c][P_KING][king_square[c]];
            // The king's terms by the pawns, kept in the pawn slot for the square last asked.
            if (slot.king_square[c] != king_square[c] + 1) {
                slot.king_square[c] = int8_t(king_square[c] + 1);
                slot.king_mg[c] = int16_t(shelter(c, king_square[c], pawns[c], pawns[them]));
                slot.king_eg[c] = 0;
                if (pos.piece_bits[P_PAWN]) {
                    int32_t nearest = 1;
                    while (!(pos.piece_bits[P_PAWN] & tables.within[king_square[c]][nearest])) nearest++;
                    slot.king_eg[c] = int16_t(KING_PAWN_DISTANCE * nearest);
                }
            }
            v.mg += slot.king_mg[c];
            v.eg += slot.king_eg[c];
        }
        // Passed pawns: the kings' distances to the square in front, and a free path.
        for (uint64_t b = slot.passed & pawns[c]; b; b &= b - 1) {
            const int32_t s = lowest_square(b), w = PASSED_WEIGHT[relative_rank(c, s)];
            if (!w) continue;
            const int32_t next = c == WHITE ? s - 8 : s + 8;
            if (king_square[them] >= 0 && king_square[c] >= 0)
                v.eg += w * (PASSED_ENEMY_KING * tables.distance[king_square[them]][next] -
                             PASSED_OWN_KING * tables.distance[king_square[c]][next]);
            if (!(occupied & tables.front_file[c][s])) v += w * PASSED_FREE;
        }
        side[c] = v;
    }
    for (int32_t c = 0; c < 2; c++) {
        const int32_t them = c ^ 1;
        if (attackers[them] >= 2) side[c].mg -= king_danger(attack_units[them]);
        const uint64_t own = pos.color_bits[c], queens = own & pos.piece_bits[P_QUEEN];
        const uint64_t pieces = own & ~(pos.piece_bits[P_PAWN] | pos.piece_bits[P_KING]);
        side[c] += popcount<HARDWARE>(pieces & pawn_attacks[them]) * THREAT_BY_PAWN;
        side[c] += popcount<HARDWARE>((queens | (own & pos.piece_bits[P_ROOK])) & by_minor[them]) * THREAT_BY_MINOR;
        side[c] += popcount<HARDWARE>(queens & by_rook[them]) * THREAT_BY_ROOK;
        side[c] += popcount<HARDWARE>(own & ~kings[c] & attacked[them] & ~attacked[c]) * HANGING;
    }

    const Score total = side[WHITE] - side[BLACK] + slot.score;
    if (phase > PHASE_MAX) phase = PHASE_MAX;
    // Drawish endings: the stronger side without pawns and not more than a bishop ahead in
    // pieces (nothing to mate with, or hardly), and bishops of opposite colours alone.
    int32_t scale = SCALE_FULL;
    const int32_t strong = total.eg > 0 ? WHITE : BLACK;
    const uint64_t bishops = pos.piece_bits[P_BISHOP];
    if (!pawns[strong] && pieces_value[strong] - pieces_value[strong ^ 1] <= value_mg[P_BISHOP]) {
        scale = pieces_value[strong] < value_mg[P_ROOK] ? 0 : 16;
    } else if (pieces_value[WHITE] == value_mg[P_BISHOP] && pieces_value[BLACK] == value_mg[P_BISHOP] &&
               popcount<HARDWARE>(bishops) == 2) {
        constexpr uint64_t LIGHT_SQUARES = 0xAA55AA55AA55AA55ull;
        if ((bishops & LIGHT_SQUARES) && (bishops & ~LIGHT_SQUARES)) scale = 32;
    }
    const int32_t eg = total.eg * scale / SCALE_FULL;
    int32_t v = (total.mg * phase + eg * (PHASE_MAX - phase)) / PHASE_MAX;
    v = (pos.side_to_move == WHITE ? v : -v) + TEMPO;
    return v > MODERN_EVAL_BOUND ? MODERN_EVAL_BOUND : v < -MODERN_EVAL_BOUND ? -MODERN_EVAL_BOUND : v;
}

#if defined(ORZA_ASKS_POPCNT)
__attribute__((target("popcnt"))) int32_t evaluate_counting(const Position& pos, ModernPawnTable& table) {
    return evaluate<true>(pos, table);
}
int32_t evaluate_portable(const Position& pos, ModernPawnTable& table) { return evaluate<false>(pos, table); }
const bool processor_counts = processor_counts_bits();
#endif

}  // namespace

int32_t modern_evaluate_synced(const Position& pos, ModernPawnTable& table) {
#if defined(ORZA_ASKS_POPCNT)
    return processor_counts ? evaluate_counting(pos, table) : evaluate_portable(pos, table);
#else
    return evaluate<true>(pos, table);
#endif
}

int32_t modern_evaluate_keyed(const Position& pos, ModernPawnTable& table, uint64_t key) {
    uint64_t& slot = table.evaluations[key & (EVALUATION_SLOTS - 1)];
    const uint64_t check = key & ~uint64_t(0xffff);
    if (slot != 0 && (slot & ~uint64_t(0xffff)) == check) return int16_t(uint16_t(slot));
    const int32_t v = modern_evaluate_synced(pos, table);
    slot = check | uint16_t(int16_t(v));
    return v;
}

int32_t modern_evaluate(Position& pos, ModernPawnTable& table) {
    sync_board_state(pos);
    return modern_evaluate_synced(pos, table);
}

// Zeroed memory: an untouched pawn slot holds the placement without pawns, whose terms are all 0;
// an evaluation slot of 0 holds nothing.
ModernPawnTable::ModernPawnTable() {
    slots = static_cast<ModernPawnSlot*>(std::calloc(size_t(1) << PAWN_SLOT_BITS, sizeof(ModernPawnSlot)));
    evaluations = static_cast<uint64_t*>(std::calloc(EVALUATION_SLOTS, sizeof(uint64_t)));
    if (!slots || !evaluations) {
        std::fputs("Out of memory.\n", stderr);
        std::abort();
    }
}

ModernPawnTable::~ModernPawnTable() {
    std::free(slots);
    std::free(evaluations);
}

}  // namespace orza
