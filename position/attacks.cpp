// Attack tests, walking outwards from each attacker towards the target.
#include "position/attacks.h"

#include "position/board.h"

namespace orza {

int32_t square_attacked(int32_t square, int32_t by_side) {
    for (int32_t j = 0; j < 64; j++) {
        if (board_color[j] != by_side) continue;
        int32_t p = board_piece[j];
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
                if (board_color[n] != VACANT) break;
                if (!piece_slides[p]) break;
            }
        }
    }
    return 0;
}

int32_t king_in_check(int32_t king_color) {
    for (int32_t k = 0; k < 64; k++)
        if (board_piece[k] == P_KING && board_color[k] == king_color)
            return square_attacked(k, king_color ^ 1);
    return 1;
}

}  // namespace orza
