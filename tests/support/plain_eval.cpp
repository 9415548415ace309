// Reference evaluation: the plain two passes over the 64 squares, one term at a time.
#include "support/plain_eval.h"

#include "eval/eval.h"
#include "eval/tables.h"
#include "position/board.h"

namespace plain {

using namespace orza;

namespace {

// Scratch of one call. rear_pawn_row[c][k], file index k = column + 1 (0 and 9 are sentinels):
// the row of colour c's rearmost pawn on the file; 0 (White) or 7 (Black) when there is none.
struct EvalScratch {
    int32_t rear_pawn_row[2][10];
    int32_t nonpawn_sum[2];
    int32_t pawn_sum[2];
    int32_t side_score[2];
};

int32_t white_pawn_term(const EvalScratch& e, int32_t s, int32_t r, int32_t k) {
    const int32_t* own = e.rear_pawn_row[WHITE];
    const int32_t* enemy = e.rear_pawn_row[BLACK];
    int32_t v = pst_pawn[s];
    if (r < own[k]) v += EV_DOUBLED;
    if (own[k - 1] == 0 && own[k + 1] == 0)
        v += EV_ISOLATED;
    else if (own[k - 1] < r && own[k + 1] < r)
        v += EV_BACKWARD;
    if (enemy[k - 1] >= r && enemy[k] >= r && enemy[k + 1] >= r) v += (7 - r) * EV_PASSED_STEP;
    return v;
}

int32_t black_pawn_term(const EvalScratch& e, int32_t s, int32_t r, int32_t k) {
    const int32_t* own = e.rear_pawn_row[BLACK];
    const int32_t* enemy = e.rear_pawn_row[WHITE];
    int32_t v = pst_pawn[mirror_square[s]];
    if (r > own[k]) v += EV_DOUBLED;
    if (own[k - 1] == 7 && own[k + 1] == 7)
        v += EV_ISOLATED;
    else if (own[k - 1] > r && own[k + 1] > r)
        v += EV_BACKWARD;
    if (enemy[k - 1] <= r && enemy[k] <= r && enemy[k + 1] <= r) v += r * EV_PASSED_STEP;
    return v;
}

int32_t rook_term(const EvalScratch& e, int32_t c, int32_t r, int32_t k) {
    int32_t v = 0;
    if (c == WHITE) {
        if (e.rear_pawn_row[WHITE][k] == 0)
            v += e.rear_pawn_row[BLACK][k] == 7 ? EV_ROOK_OPEN : EV_ROOK_HALF_OPEN;
        if (r == 1) v += EV_ROOK_SEVENTH;
    } else {
        if (e.rear_pawn_row[BLACK][k] == 7)
            v += e.rear_pawn_row[WHITE][k] == 0 ? EV_ROOK_OPEN : EV_ROOK_HALF_OPEN;
        if (r == 6) v += EV_ROOK_SEVENTH;
    }
    return v;
}

// Shelter of one file for a king of colour c: own rearmost pawn plus enemy rearmost pawn.
int32_t king_file_shelter(const EvalScratch& e, int32_t c, int32_t k) {
    int32_t white = e.rear_pawn_row[WHITE][k], black = e.rear_pawn_row[BLACK][k];
    int32_t v = 0;
    if (c == WHITE) {
        v += white == 6 ? 0 : white == 5 ? -10 : white == 0 ? -25 : -20;
        v += black == 7 ? -15 : black == 5 ? -10 : black == 4 ? -5 : 0;
    } else {
        v += black == 1 ? 0 : black == 2 ? -10 : black == 7 ? -25 : -20;
        v += white == 0 ? -15 : white == 2 ? -10 : white == 3 ? -5 : 0;
    }
    return v;
}

int32_t king_term(const EvalScratch& e, int32_t c, int32_t t, int32_t k) {
    int32_t enemy_pieces = e.nonpawn_sum[c ^ 1];
    if (enemy_pieces <= EV_KING_PHASE_MATERIAL) return pst_king_end[t];
    int32_t v = pst_king_middle[t];
    int32_t column = k - 1;
    if (column <= 2) {
        v += king_file_shelter(e, c, 1) + king_file_shelter(e, c, 2) + king_file_shelter(e, c, 3) / 2;
    } else if (column >= 5) {
        v += king_file_shelter(e, c, 8) + king_file_shelter(e, c, 7) + king_file_shelter(e, c, 6) / 2;
    } else {
        for (int32_t j = k - 1; j <= k + 1; j++)
            if (e.rear_pawn_row[WHITE][j] == 0 && e.rear_pawn_row[BLACK][j] == 7) v += EV_KING_OPEN_FILE;
    }
    return v * enemy_pieces / EV_KING_SCALE;
}

}  // namespace

int32_t evaluate() {
    EvalScratch e;
    for (int32_t k = 0; k < 10; k++) {
        e.rear_pawn_row[WHITE][k] = 0;
        e.rear_pawn_row[BLACK][k] = 7;
    }
    e.nonpawn_sum[0] = e.nonpawn_sum[1] = 0;
    e.pawn_sum[0] = e.pawn_sum[1] = 0;

    // First pass: material and rearmost pawns.
    for (int32_t s = 0; s < 64; s++) {
        int32_t c = board_color[s];
        if (c == VACANT) continue;
        int32_t p = board_piece[s];
        if (p == P_PAWN) {
            e.pawn_sum[c] += material_value[P_PAWN];
            int32_t k = (s & 7) + 1, r = s >> 3;
            if (c == WHITE) {
                if (r > e.rear_pawn_row[WHITE][k]) e.rear_pawn_row[WHITE][k] = r;
            } else {
                if (r < e.rear_pawn_row[BLACK][k]) e.rear_pawn_row[BLACK][k] = r;
            }
        } else {
            e.nonpawn_sum[c] += material_value[p];
        }
    }
    for (int32_t c = 0; c < 2; c++) e.side_score[c] = e.nonpawn_sum[c] + e.pawn_sum[c];

    // Second pass: the piece terms.
    for (int32_t s = 0; s < 64; s++) {
        int32_t c = board_color[s];
        if (c == VACANT) continue;
        int32_t r = s >> 3, k = (s & 7) + 1;
        int32_t t = c == WHITE ? s : mirror_square[s];
        switch (board_piece[s]) {
            case P_PAWN:
                e.side_score[c] += c == WHITE ? white_pawn_term(e, s, r, k) : black_pawn_term(e, s, r, k);
                break;
            case P_KNIGHT: e.side_score[c] += pst_knight[t]; break;
            case P_BISHOP: e.side_score[c] += pst_bishop[t]; break;
            case P_ROOK: e.side_score[c] += rook_term(e, c, r, k); break;
            case P_KING: e.side_score[c] += king_term(e, c, t, k); break;
            default: break;
        }
    }
    return side_to_move == WHITE ? e.side_score[WHITE] - e.side_score[BLACK]
                                 : e.side_score[BLACK] - e.side_score[WHITE];
}

}  // namespace plain
