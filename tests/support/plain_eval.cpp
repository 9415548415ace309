// SPDX-License-Identifier: MIT
// Reference evaluation, written term by term from the rules of the evaluation and kept plain:
// each test asks the board which pawns stand on a file, nothing is worked out ahead or kept,
// and nothing comes from eval/eval.cpp. Only the piece-square tables and the term weights of
// eval/tables.h are shared; material and the mirrored square are written out here.
#include "support/plain_eval.h"
#include "support/test_position.h"

#include "eval/tables.h"
#include "position/board.h"

namespace plain {

using orza::BLACK;
using orza::P_BISHOP;
using orza::P_KING;
using orza::P_KNIGHT;
using orza::P_PAWN;
using orza::P_QUEEN;
using orza::P_ROOK;
using orza::VACANT;
using orza::WHITE;

namespace {

// Pawn 100, knight 300, bishop 300, rook 500, queen 900, king 0.
int32_t material(int32_t piece) {
    switch (piece) {
        case P_PAWN: return 100;
        case P_KNIGHT:
        case P_BISHOP: return 300;
        case P_ROOK: return 500;
        case P_QUEEN: return 900;
        default: return 0;
    }
}

// The table square of a piece: its own square for White, the same file with the row mirrored
// for Black (a8 reads a1's entry).
int32_t table_square(int32_t colour, int32_t s) { return colour == WHITE ? s : (7 - s / 8) * 8 + s % 8; }

// Whether a pawn of colour stands on the column (none does off the board) on a row that
// row_counts accepts.
template <typename RowTest>
bool pawn_on_file(int32_t colour, int32_t column, RowTest row_counts) {
    if (column < 0 || column > 7) return false;
    for (int32_t row = 0; row < 8; row++) {
        const int32_t s = row * 8 + column;
        if (pos.board_color[s] == colour && pos.board_piece[s] == P_PAWN && row_counts(row)) return true;
    }
    return false;
}

bool any_pawn_on_file(int32_t colour, int32_t column) {
    return pawn_on_file(colour, column, [](int32_t) { return true; });
}

constexpr int32_t NO_PAWN = -1;

// The row of colour's rearmost pawn on the column, the one nearest its own side of the board
// (White's from row 7, Black's from row 0), or NO_PAWN.
int32_t rearmost_pawn_row(int32_t colour, int32_t column) {
    for (int32_t i = 0; i < 8; i++) {
        const int32_t row = colour == WHITE ? 7 - i : i;
        const int32_t s = row * 8 + column;
        if (pos.board_color[s] == colour && pos.board_piece[s] == P_PAWN) return row;
    }
    return NO_PAWN;
}

// A pawn of colour on row r, column f. White advances towards row 0, Black towards row 7.
int32_t pawn_term(int32_t colour, int32_t s) {
    const int32_t r = s / 8, f = s % 8, enemy = colour ^ 1;
    const bool white = colour == WHITE;
    int32_t v = orza::pst_pawn[table_square(colour, s)];
    // Doubled: another own pawn behind it on its file.
    if (pawn_on_file(colour, f, [&](int32_t row) { return white ? row > r : row < r; })) v += orza::EV_DOUBLED;
    // Isolated: no own pawn on either neighbouring file. Backward: otherwise, every own pawn on
    // the neighbouring files further advanced than it.
    if (!any_pawn_on_file(colour, f - 1) && !any_pawn_on_file(colour, f + 1)) {
        v += orza::EV_ISOLATED;
    } else {
        auto level_or_behind = [&](int32_t row) { return white ? row >= r : row <= r; };
        if (!pawn_on_file(colour, f - 1, level_or_behind) && !pawn_on_file(colour, f + 1, level_or_behind))
            v += orza::EV_BACKWARD;
    }
    // Passed: no enemy pawn ahead of it on its file or the files beside; a bonus for each row it
    // has come from its own back rank.
    auto ahead = [&](int32_t row) { return white ? row < r : row > r; };
    if (!pawn_on_file(enemy, f - 1, ahead) && !pawn_on_file(enemy, f, ahead) && !pawn_on_file(enemy, f + 1, ahead))
        v += (white ? 7 - r : r) * orza::EV_PASSED_STEP;
    return v;
}

// A rook: its file without own pawns (open without any pawn, else half open), and the enemy's
// second rank (row 1 for White, row 6 for Black).
int32_t rook_term(int32_t colour, int32_t s) {
    const int32_t r = s / 8, f = s % 8;
    int32_t v = 0;
    if (!any_pawn_on_file(colour, f))
        v += any_pawn_on_file(colour ^ 1, f) ? orza::EV_ROOK_HALF_OPEN : orza::EV_ROOK_OPEN;
    if (r == (colour == WHITE ? 1 : 6)) v += orza::EV_ROOK_SEVENTH;
    return v;
}

// The shelter one file gives a king of colour: by its own rearmost pawn there and by the enemy's.
int32_t file_shelter(int32_t colour, int32_t column) {
    const int32_t own = rearmost_pawn_row(colour, column), enemy = rearmost_pawn_row(colour ^ 1, column);
    int32_t v = 0;
    if (colour == WHITE) {
        v += own == 6 ? 0 : own == 5 ? -10 : own == NO_PAWN ? -25 : -20;       // rank 2, rank 3, none, further
        v += enemy == NO_PAWN ? -15 : enemy == 5 ? -10 : enemy == 4 ? -5 : 0;  // none, rank 3, rank 4
    } else {
        v += own == 1 ? 0 : own == 2 ? -10 : own == NO_PAWN ? -25 : -20;       // rank 7, rank 6, none, further
        v += enemy == NO_PAWN ? -15 : enemy == 2 ? -10 : enemy == 3 ? -5 : 0;  // none, rank 6, rank 5
    }
    return v;
}

// A king, against enemy_pieces of the enemy's knights, bishops, rooks and queens: the end-game
// table when that is 1200 or less; else the middle-game table with the shelter of the wing it
// stands on (the third file from the edge counts half) or, on file d or e, the open files around
// it, all scaled by enemy_pieces / 3100.
int32_t king_term(int32_t colour, int32_t s, int32_t enemy_pieces) {
    const int32_t t = table_square(colour, s), f = s % 8;
    if (enemy_pieces <= orza::EV_KING_PHASE_MATERIAL) return orza::pst_king_end[t];
    int32_t v = orza::pst_king_middle[t];
    if (f <= 2) {
        v += file_shelter(colour, 0) + file_shelter(colour, 1) + file_shelter(colour, 2) / 2;
    } else if (f >= 5) {
        v += file_shelter(colour, 7) + file_shelter(colour, 6) + file_shelter(colour, 5) / 2;
    } else {
        for (int32_t column = f - 1; column <= f + 1; column++)
            if (!any_pawn_on_file(WHITE, column) && !any_pawn_on_file(BLACK, column)) v += orza::EV_KING_OPEN_FILE;
    }
    return v * enemy_pieces / orza::EV_KING_SCALE;
}

}  // namespace

int32_t evaluate() {
    // Material, and the pieces other than pawns and kings that the king terms scale by.
    int32_t score[2] = {0, 0}, pieces[2] = {0, 0};
    for (int32_t s = 0; s < 64; s++) {
        const int32_t c = pos.board_color[s], p = pos.board_piece[s];
        if (c == VACANT) continue;
        score[c] += material(p);
        if (p != P_PAWN) pieces[c] += material(p);
    }
    for (int32_t s = 0; s < 64; s++) {
        const int32_t c = pos.board_color[s];
        if (c == VACANT) continue;
        switch (pos.board_piece[s]) {
            case P_PAWN: score[c] += pawn_term(c, s); break;
            case P_KNIGHT: score[c] += orza::pst_knight[table_square(c, s)]; break;
            case P_BISHOP: score[c] += orza::pst_bishop[table_square(c, s)]; break;
            case P_ROOK: score[c] += rook_term(c, s); break;
            case P_KING: score[c] += king_term(c, s, pieces[c ^ 1]); break;
            default: break;
        }
    }
    const int32_t us = pos.side_to_move == WHITE ? WHITE : BLACK;
    // The sum is held to [-8999, 8999], below every mate score.
    const int32_t sum = score[us] - score[us ^ 1];
    return sum > 8999 ? 8999 : sum < -8999 ? -8999 : sum;
}

}  // namespace plain
