// UCI protocol mode.
#pragma once

#include <cstdint>

namespace orza {

// Runs until "quit" or the end of input; the "uci" that started it is answered first.
void uci_loop();

// Clock fields of a "go" command; -1 where absent.
struct GoLimits {
    int32_t wtime = -1, btime = -1, winc = 0, binc = 0, movestogo = -1;
    int32_t movetime = -1, depth = -1;
    bool infinite = false;
};
// Sets depth_limit and time_budget_ms from a "go" command; returns true for an infinite search.
bool apply_go_limits(const GoLimits& go, int32_t side);

}  // namespace orza
