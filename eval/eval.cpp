// Static evaluation. The plain evaluation makes two passes over the board (material and each
// file's rearmost pawns, then the piece terms that depend on them); here they are split by what
// they depend on: everything that depends on the pawns alone (pawn material and terms, and per
// file the rook and king shelter terms) is computed by those two passes over the pawns and kept
// in a small table under the exact pawn placement; material of the other pieces is kept by
// make_move; the remaining piece terms are added per piece. The sums are the same integers in
// another order.
#include "eval/eval.h"

#include "eval/tables.h"
#include "position/attacks.h"
#include "position/board.h"

namespace orza {

namespace {

// Scratch of one pawn placement. rear_pawn_row[c][k], file index k = column + 1 (0 and 9 are
// sentinels): the row of colour c's rearmost pawn on the file; 0 (White) or 7 (Black) when there
// is none.
struct EvalScratch {
    int32_t rear_pawn_row[2][10];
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

// What the pawns alone contribute, per colour: pawn material and pawn terms, and by column the
// rook file term and the king's file term (shelter or open files, before scaling).
struct PawnInfo {
    uint64_t white_pawns;
    uint64_t black_pawns;
    int32_t pawn_score[2];
    int8_t rook_file[2][8];
    int8_t king_file[2][8];
    bool filled;
};

constexpr int32_t PAWN_TABLE_BITS = 15;
PawnInfo pawn_table[1 << PAWN_TABLE_BITS];

constexpr uint64_t FILE_A = 0x0101010101010101ull;

void fill_pawn_info(PawnInfo& info, uint64_t white_pawns, uint64_t black_pawns) {
    // First pass: each file's rearmost pawns (White's on the highest row, Black's on the lowest).
    EvalScratch e;
    e.rear_pawn_row[WHITE][0] = e.rear_pawn_row[WHITE][9] = 0;
    e.rear_pawn_row[BLACK][0] = e.rear_pawn_row[BLACK][9] = 7;
    for (int32_t column = 0; column < 8; column++) {
        uint64_t w = white_pawns & (FILE_A << column), b = black_pawns & (FILE_A << column);
        e.rear_pawn_row[WHITE][column + 1] = w ? highest_square(w) >> 3 : 0;
        e.rear_pawn_row[BLACK][column + 1] = b ? lowest_square(b) >> 3 : 7;
    }
    // Second pass: pawn material and the pawn terms.
    int32_t score[2] = {0, 0};
    for (uint64_t b = white_pawns; b; b &= b - 1) {
        int32_t s = lowest_square(b);
        score[WHITE] += material_value[P_PAWN] + white_pawn_term(e, s, s >> 3, (s & 7) + 1);
    }
    for (uint64_t b = black_pawns; b; b &= b - 1) {
        int32_t s = lowest_square(b);
        score[BLACK] += material_value[P_PAWN] + black_pawn_term(e, s, s >> 3, (s & 7) + 1);
    }
    info.pawn_score[WHITE] = score[WHITE];
    info.pawn_score[BLACK] = score[BLACK];
    // The per-file terms of rooks and kings.
    int32_t open_files[10];
    for (int32_t k = 0; k < 10; k++)
        open_files[k] = e.rear_pawn_row[WHITE][k] == 0 && e.rear_pawn_row[BLACK][k] == 7;
    for (int32_t c = 0; c < 2; c++) {
        int32_t shelter[9];
        for (int32_t k = 1; k <= 8; k++) shelter[k] = king_file_shelter(e, c, k);
        int32_t queen_side = shelter[1] + shelter[2] + shelter[3] / 2;
        int32_t king_side = shelter[8] + shelter[7] + shelter[6] / 2;
        for (int32_t column = 0; column < 8; column++) {
            int32_t k = column + 1;
            info.rook_file[c][column] = int8_t(rook_term(e, c, c == WHITE ? 0 : 7, k));
            int32_t v = column <= 2   ? queen_side
                        : column >= 5 ? king_side
                                      : EV_KING_OPEN_FILE * (open_files[k - 1] + open_files[k] + open_files[k + 1]);
            info.king_file[c][column] = int8_t(v);
        }
    }
    info.white_pawns = white_pawns;
    info.black_pawns = black_pawns;
    info.filled = true;
}

inline const PawnInfo& pawn_info(uint64_t white_pawns, uint64_t black_pawns) {
    uint64_t h = (white_pawns * 0x9E3779B97F4A7C15ull) ^ (black_pawns * 0xC2B2AE3D27D4EB4Full);
    PawnInfo& info = pawn_table[h >> (64 - PAWN_TABLE_BITS)];
    if (!info.filled || info.white_pawns != white_pawns || info.black_pawns != black_pawns)
        fill_pawn_info(info, white_pawns, black_pawns);
    return info;
}

inline int32_t king_score(const PawnInfo& info, int32_t c, int32_t s, int32_t enemy_pieces) {
    int32_t t = c == WHITE ? s : mirror_square[s];
    if (enemy_pieces <= EV_KING_PHASE_MATERIAL) return pst_king_end[t];
    return (pst_king_middle[t] + info.king_file[c][s & 7]) * enemy_pieces / EV_KING_SCALE;
}

// kept_weight[KEPT_PIECE_SCORE][c][p][s] for the pieces that have such a weight.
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

}  // namespace

void init_evaluation() {
    for (int32_t c = 0; c < 2; c++)
        for (int32_t p = 0; p <= VACANT; p++)
            for (int32_t s = 0; s < 64; s++) {
                bool piece = p >= P_KNIGHT && p <= P_QUEEN;
                kept_weight[KEPT_MATERIAL][c][p][s] = piece ? material_value[p] : 0;
                kept_weight[KEPT_PIECE_SCORE][c][p][s] = piece_score_weight(c, p, s);
            }
}

int32_t evaluate_fast() {
    const uint64_t white = color_bits[WHITE], black = color_bits[BLACK];
    const PawnInfo& info = pawn_info(piece_bits[P_PAWN] & white, piece_bits[P_PAWN] & black);
    const int32_t* piece_score = kept_sum[KEPT_PIECE_SCORE];
    const int32_t* material = kept_sum[KEPT_MATERIAL];
    int32_t w = piece_score[WHITE] + info.pawn_score[WHITE];
    int32_t b = piece_score[BLACK] + info.pawn_score[BLACK];
    for (uint64_t x = piece_bits[P_ROOK] & white; x; x &= x - 1) w += info.rook_file[WHITE][lowest_square(x) & 7];
    for (uint64_t x = piece_bits[P_ROOK] & black; x; x &= x - 1) b += info.rook_file[BLACK][lowest_square(x) & 7];
    for (uint64_t x = piece_bits[P_KING] & white; x; x &= x - 1)
        w += king_score(info, WHITE, lowest_square(x), material[BLACK]);
    for (uint64_t x = piece_bits[P_KING] & black; x; x &= x - 1)
        b += king_score(info, BLACK, lowest_square(x), material[WHITE]);
    return side_to_move == WHITE ? w - b : b - w;
}

int32_t evaluate() {
    sync_board_state();
    return evaluate_fast();
}

}  // namespace orza
