// UCI protocol mode.
#pragma once

#include <cstdint>
#include <string>

namespace orza {

// Runs until "quit" or the end of input; the "uci" that started it is answered first.
void uci_loop();
// One line at a time, for a caller that has no input stream (the web page's worker):
// uci_begin resets the loop's state as uci_loop does at its start, printing nothing;
// uci_handle_line handles one line as the loop does (a "go" searches to its end inside the
// call) and returns false once "quit" was handled.
void uci_begin();
bool uci_handle_line(const std::string& line);

// Fields of a "go" command, each clamped to 32 bits when given; GO_ABSENT where not given
// (outside the 32-bit range, so that every number the line can hold stays a number).
constexpr int64_t GO_ABSENT = INT64_MIN;
struct GoLimits {
    int64_t wtime = GO_ABSENT, btime = GO_ABSENT, winc = 0, binc = 0, movestogo = GO_ABSENT;
    int64_t movetime = GO_ABSENT, depth = GO_ABSENT;
    bool infinite = false;
};
// Sets depth_limit and time_budget_ms from a "go" command; returns true for an infinite search.
bool apply_go_limits(const GoLimits& go, int32_t side);

}  // namespace orza
