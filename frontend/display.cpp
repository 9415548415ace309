// SPDX-License-Identifier: MIT
// The board diagram.
#include "frontend/display.h"

#include <cstdio>

#include "frontend/session.h"
#include "position/board.h"

namespace orza {

void show_board() {
    std::fputs("\n8 ", stdout);
    for (int32_t s = 0; s < 64; s++) {
        if (session.pos.board_color[s] == VACANT)
            std::fputs(" .", stdout);
        else if (session.pos.board_color[s] == WHITE)
            std::printf(" %c", piece_letters[session.pos.board_piece[s]]);
        else
            std::printf(" %c", piece_letters[session.pos.board_piece[s]] + 32);
        if ((s + 1) % 8 == 0 && s != 63) std::printf("\n%d ", 7 - s / 8);
    }
    std::fputs("\n\n   a b c d e f g h\n\n", stdout);
}

}  // namespace orza
