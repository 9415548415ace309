// The weights of the knights, bishops, rooks and queens by colour, piece and square, shared by
// the evaluation and the search's shortcut for a quiet minor piece or queen move.
#pragma once

#include <cstdint>

#include "eval/eval.h"
#include "eval/tables.h"
#include "position/board.h"

namespace orza {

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

// evaluate_child_value for a knight, bishop or queen of colour us moving from from to the empty
// square to: only that piece's weight changes.
inline int32_t quiet_piece_child_value(const EvalFrame& f, int32_t us, int32_t piece, int32_t from, int32_t to) {
    return f.total[us ^ 1] - (f.total[us] + piece_weights.score[us][piece][to] - piece_weights.score[us][piece][from]);
}

}  // namespace orza
