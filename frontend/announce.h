// Game-end announcement: mate, stalemate, repetition and the fifty-move rule.
#pragma once

#include <cstdint>

namespace orza {

// Earlier positions since the last capture or pawn move with the current key (and, when
// with_castling is set, the same castling rights).
int32_t count_game_repetitions(bool with_castling);
// Prints the result line when the game has ended; changes nothing.
void announce_result();

}  // namespace orza
