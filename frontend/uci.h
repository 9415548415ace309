// UCI protocol mode.
#pragma once

#include <cstdint>
#include <string>

namespace orza {

// Runs until "quit" or the end of input; the "uci" that started it is answered first.
void uci_loop();
// The loop's parts, for a host that hands over one line at a time (the browser build's worker):
// uci_begin resets the mode's state as uci_loop does at its start, printing nothing;
// uci_handle_line handles one line (a "go" searches to its end inside the call) and returns
// false once "quit" has been handled, handling nothing more.
void uci_begin();
bool uci_handle_line(const std::string& line);

// Fields of a "go" command, each clamped to 32 bits when given; GO_ABSENT where not given
// (outside the 32-bit range, so that every number the line can hold stays a number).
constexpr int64_t GO_ABSENT = INT64_MIN;
struct GoLimits {
    int64_t wtime = GO_ABSENT, btime = GO_ABSENT, winc = 0, binc = 0, movestogo = GO_ABSENT;
    int64_t movetime = GO_ABSENT, depth = GO_ABSENT, mate = GO_ABSENT, nodes = GO_ABSENT;
    bool infinite = false;
};
// Sets depth_limit, time_budget_ms and node_limit from a "go" command for the given side to move;
// returns true for a search that waits for "stop". Precedence: "depth", "mate", "nodes",
// "movetime", the clock; "infinite" (or nothing) only when none of them is given.
bool apply_go_limits(const GoLimits& go, int32_t side);

}  // namespace orza
