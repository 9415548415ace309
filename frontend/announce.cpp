// SPDX-License-Identifier: MIT
// Game-end announcement in the result form that XBoard accepts.
#include "frontend/announce.h"

#include <cstdio>

#include "frontend/session.h"
#include "position/attacks.h"
#include "position/board.h"
#include "position/keys.h"
#include "position/makemove.h"

namespace orza {

void announce_result() {
    // Step 1. Is there a legal move? The probe uses the free record slot at game_ply.
    const bool has_legal = list_legal_moves(session.pos, nullptr) > 0;
    // Step 2. Mate or stalemate.
    if (!has_legal) {
        if (!king_in_check(session.pos, session.pos.side_to_move))
            std::puts("1/2-1/2 {Stalemate}");
        else
            std::puts(session.pos.side_to_move == WHITE ? "0-1 {Black mates}" : "1-0 {White mates}");
        return;
    }
    // Step 3. The fourth occurrence of the position, castling rights included.
    if (session.pos.halfmove_clock > 0 && count_repetitions(session.pos, true) == 3) {
        std::puts("1/2-1/2 {Draw by repetition}");
        return;
    }
    // Step 4. Fifty moves without a capture or pawn move.
    if (session.pos.halfmove_clock >= 100) std::puts("1/2-1/2 {Draw by fifty move rule}");
}

}  // namespace orza
