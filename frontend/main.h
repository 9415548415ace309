// Program entry: the console command loop, and the millisecond clock.
#pragma once

#include <cstdint>

namespace orza {

// Set the first time a clock reading shows a non-zero millisecond part.
extern bool clock_has_ms;
// Where the clock's seconds and milliseconds come from (replaceable in tests).
extern void (*clock_source)(uint32_t* seconds, int32_t* millis);
// Called by the console, XBoard and UCI loops after every command they handle and every move the
// engine plays, with the game state settled (search_ply 0). Unset (nullptr) in the program; test
// harnesses set it to check the engine-wide state between commands.
extern void (*after_command_hook)();

// Seconds x 1000 + milliseconds, wrapping modulo 2^32; only differences carry meaning.
int32_t get_ms();
// Start-up, then commands and moves until "bye", "xboard", "uci" or the end of input.
int32_t console_loop();

}  // namespace orza
