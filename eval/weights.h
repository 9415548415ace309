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

// What the pawns alone contribute, per colour: pawn material and pawn terms, and by column the
// rook file term and the king's file term (shelter or open files, before scaling). Beside them,
// the last rook and king terms worked out under this pawn placement, with what they were worked
// out from (the colour's rooks; its kings and the other side's material): the same inputs give
// the same terms, so a position that has them again takes them from here. The evaluation keeps
// a table of them by placement (eval/eval.cpp).
struct PawnEntry {
    uint64_t pawns[2];
    int32_t pawn_score[2];
    int8_t rook_file[2][8];
    int8_t king_file[2][8];
    uint64_t rooks_seen[2];
    int32_t rook_value[2];
    uint64_t kings_seen[2];
    int32_t material_seen[2];
    int32_t king_value[2];
};

// evaluate_child_value for a rook of colour us moving from from to the empty square to, when
// the frame's pawn entry still holds the frame's placement (else false): its weight and its
// file term change.
inline bool quiet_rook_child_value(const EvalFrame& f, int32_t us, int32_t from, int32_t to, int32_t& value) {
    const PawnEntry& entry = *f.pawn_entry;
    if (entry.pawns[WHITE] != f.pawns[WHITE] || entry.pawns[BLACK] != f.pawns[BLACK]) return false;
    value = f.total[us ^ 1] - (f.total[us] + piece_weights.score[us][P_ROOK][to] - piece_weights.score[us][P_ROOK][from] +
                               entry.rook_file[us][to & 7] - entry.rook_file[us][from & 7]);
    return true;
}

// evaluate_child_value for a knight, bishop or queen of colour us moving from from to the empty
// square to: only that piece's weight changes.
inline int32_t quiet_piece_child_value(const EvalFrame& f, int32_t us, int32_t piece, int32_t from, int32_t to) {
    return f.total[us ^ 1] - (f.total[us] + piece_weights.score[us][piece][to] - piece_weights.score[us][piece][from]);
}

}  // namespace orza
