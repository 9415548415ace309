// SPDX-License-Identifier: MIT
// Game-end announcement: mate, stalemate, repetition and the fifty-move rule.
#pragma once

#include <cstdint>

namespace orza {

// Prints the result line when the game has ended; changes nothing.
void announce_result();

}  // namespace orza
