// SPDX-License-Identifier: MIT
// Static evaluation: material, piece squares, pawn structure, rook files and king shelter.
#pragma once

#include <cstdint>

#include "eval/tables.h"
#include "position/attacks.h"
#include "position/board.h"

namespace orza {

constexpr int32_t material_value[6] = {100, 300, 300, 500, 900, 0};

// Every evaluation lies within [-EVAL_BOUND, EVAL_BOUND]: a set-up position with a crowd of
// queens would otherwise score beyond the mate scores (above 9000) and the root window.
constexpr int32_t EVAL_BOUND = 8999;
constexpr int32_t bounded_evaluation(int32_t sum) {
    // One unsigned comparison tells a sum within the bound, nearly every one.
    if (__builtin_expect(uint32_t(sum) + uint32_t(EVAL_BOUND) <= uint32_t(2 * EVAL_BOUND), 1)) return sum;
    return sum < 0 ? -EVAL_BOUND : EVAL_BOUND;
}

// What one knight, bishop, rook or queen of colour c on s adds to its side's score apart from the
// rook file term: material, square and the rook on the seventh rank.
constexpr int32_t piece_score_weight(int32_t c, int32_t p, int32_t s) {
    int32_t mirrored = c == WHITE ? s : mirror_square[s];
    switch (p) {
        case P_KNIGHT: return material_value[P_KNIGHT] + pst_knight[mirrored];
        case P_BISHOP: return material_value[P_BISHOP] + pst_bishop[mirrored];
        case P_ROOK: return material_value[P_ROOK] + ((s >> 3) == (c == WHITE ? 1 : 6) ? EV_ROOK_SEVENTH : 0);
        case P_QUEEN: return material_value[P_QUEEN];
        default: return 0;
    }
}

// The weights by colour, piece and square (index VACANT: 0), and the material the king term
// scales by (knights, bishops, rooks and queens).
struct PieceWeights {
    int32_t score[2][7][64];
    int32_t material[7];
};

constexpr PieceWeights make_piece_weights() {
    PieceWeights w{};
    for (int32_t p = 0; p <= VACANT; p++) {
        w.material[p] = p >= P_KNIGHT && p <= P_QUEEN ? material_value[p] : 0;
        for (int32_t c = 0; c < 2; c++)
            for (int32_t s = 0; s < 64; s++) w.score[c][p][s] = piece_score_weight(c, p, s);
    }
    return w;
}

inline constexpr PieceWeights piece_weights = make_piece_weights();

// A rook's file term: none on a file with a pawn of its own colour, else half open with an
// enemy pawn there, open without.
constexpr int32_t rook_file_weight(bool own_pawn, bool enemy_pawn) {
    return own_pawn ? 0 : enemy_pawn ? EV_ROOK_HALF_OPEN : EV_ROOK_OPEN;
}

// What the pawns of one placement contribute, and the last rook and king terms worked out under
// it (eval.cpp), kept in a table by placement: a searcher owns one, the evaluation fills it.
struct PawnEntry;
// It has 2^16 entries, or 2^bits (the modern search's helper threads take fewer, to keep the
// process small).
struct PawnTable {
    PawnTable();
    explicit PawnTable(int32_t bits);
    ~PawnTable();
    PawnTable(const PawnTable&) = delete;
    PawnTable& operator=(const PawnTable&) = delete;
    PawnEntry* entries;
    int32_t shift;    // 64 less the bits: a placement's hash shifted right by it is its index
    PawnEntry* last;  // the entry found last: a child without a pawn change finds its own here
};

// Score of the position in centipawns from the side to move's point of view, within EVAL_BOUND.
int32_t evaluate(Position& pos, PawnTable& pawns);
// evaluate on a board whose derived state is in step with the arrays (inside the search).
int32_t evaluate_synced(const Position& pos, PawnTable& pawns);

// The evaluation of one position in its parts, from which the evaluation one move on is worked
// out without making the move: the search keeps one for each node of the capture search.
struct EvalFrame {
    int32_t total[2];       // each colour's score
    int32_t material[2];    // knights, bishops, rooks and queens: what the king terms scale by
    int32_t pawn_score[2];  // the parts of the totals that depend on the pawns, the rooks and kings
    int32_t rook_score[2];
    int32_t king_score[2];
    uint64_t pawns[2];
    PawnEntry* pawn_entry;  // the entry of that pawn placement, unless another has taken it
};
// evaluate_synced, filling frame for the position on the board.
int32_t evaluate_frame(const Position& pos, PawnTable& pawns, EvalFrame& frame);
// Given the frame of the position on the board, the evaluate_synced of the position that making m
// would leave (from the side then to move) and its frame, with the board left as it is. m is a
// generated move of side_to_move other than castling and en passant; it need not be legal.
int32_t evaluate_child(const Position& pos, PawnTable& pawns, const EvalFrame& frame, Move m, EvalFrame& child);
// evaluate_child's value alone.
int32_t evaluate_child_value(const Position& pos, PawnTable& pawns, const EvalFrame& frame, Move m);
// evaluate_child_value for a knight, bishop, rook or queen of the side to move that moves from
// from to the empty square to: that piece's weight changes, and a rook's file term when it
// changes file.
inline int32_t quiet_piece_child_value(const Position& pos, const EvalFrame& frame, int32_t piece, int32_t from,
                                       int32_t to) {
    const int32_t us = pos.side_to_move;
    int32_t change = piece_weights.score[us][piece][to] - piece_weights.score[us][piece][from];
    if (piece == P_ROOK && ((from ^ to) & 7)) {
        const uint64_t own = frame.pawns[us], enemy = frame.pawns[us ^ 1];
        const uint64_t to_file = FILE_A << (to & 7), from_file = FILE_A << (from & 7);
        change +=
            rook_file_weight(own & to_file, enemy & to_file) - rook_file_weight(own & from_file, enemy & from_file);
    }
    return bounded_evaluation(frame.total[us ^ 1] - (frame.total[us] + change));
}
// For a pawn's advance that neither takes nor promotes: a value evaluate_child's never falls
// below, worked out from the frame and the pawn alone.
int32_t evaluate_child_floor(const Position& pos, const EvalFrame& frame, Move m);

}  // namespace orza
