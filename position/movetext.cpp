// SPDX-License-Identifier: MIT
// Coordinate notation.
#include "position/movetext.h"

#include <cstring>

namespace orza {

std::string move_to_text(Move move) {
    int32_t f = move_from(move), t = move_to(move);
    std::string text = {char('a' + f % 8), char('0' + 8 - f / 8), char('a' + t % 8), char('0' + 8 - t / 8)};
    if (move_bits(move) & MB_PROMOTE) {
        int32_t q = move_promotion(move);
        text += q == P_KNIGHT ? 'n' : q == P_BISHOP ? 'b' : q == P_ROOK ? 'r' : 'q';
    }
    return text;
}

int32_t text_to_move(const Position& pos, const char* text) {
    // Checked one by one so that a short text is never read past its end.
    if (text[0] < 'a' || text[0] > 'h') return -1;
    if (text[1] < '0' || text[1] > '9') return -1;
    if (text[2] < 'a' || text[2] > 'h') return -1;
    if (text[3] < '0' || text[3] > '9') return -1;
    int32_t from = (text[0] - 'a') + 8 * (8 - (text[1] - '0'));
    int32_t to = (text[2] - 'a') + 8 * (8 - (text[3] - '0'));
    int32_t piece;
    switch (text[4]) {
        case 'N':
        case 'n': piece = P_KNIGHT; break;
        case 'B':
        case 'b': piece = P_BISHOP; break;
        case 'R':
        case 'r': piece = P_ROOK; break;
        default: piece = P_QUEEN;
    }
    // A promotion is matched by its piece, not by its place among the four entries: a search
    // leaves the root list reordered ("hint", a search that found no move).
    for (int32_t i = 0; i < pos.ply_move_start[1]; i++) {
        Move m = pos.move_stack[i].move;
        if (move_from(m) != from || move_to(m) != to) continue;
        if (!(move_bits(m) & MB_PROMOTE) || move_promotion(m) == piece) return i;
    }
    return -1;
}

bool has_move_shape(const char* w) {
    if (!(w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' && w[1] <= '8' && w[2] >= 'a' && w[2] <= 'h' && w[3] >= '1' &&
          w[3] <= '8'))
        return false;
    return w[4] == 0 || (std::strchr("nbrqNBRQ", w[4]) && w[5] == 0);
}

}  // namespace orza
