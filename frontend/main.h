// SPDX-License-Identifier: MIT
// Program entry: the console command loop, and the millisecond clock.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace orza {

// The console's own state: the side the engine plays, and whether the loop has ended.
struct Console {
    int32_t engine_side = VACANT;
    bool done = false;
};

// The program's clock and the hook of the loops, which the session keeps:
//   clock_has_ms: set the first time a clock reading shows a non-zero millisecond part;
//   clock_source: where the clock's seconds and milliseconds come from (replaceable in tests);
//   after_command_hook: called by the console, XBoard and UCI loops after every command they
//   handle and every move the engine plays, with the game state settled (search_ply 0); unset
//   (nullptr) in the program, test harnesses set it to check the session between commands.

// Seconds x 1000 + milliseconds, wrapping modulo 2^32; only differences carry meaning.
int32_t get_ms();
// Start-up, then commands and moves until "bye", "xboard", "uci" or the end of input.
int32_t console_loop();

}  // namespace orza
