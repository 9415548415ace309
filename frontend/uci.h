// UCI protocol mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/search.h"

namespace orza {

// Runs until "quit" or the end of input; the "uci" that started it is answered first.
void uci_loop();
// The loop's parts, for a host that hands over one line at a time (the browser build's worker):
// uci_begin resets the mode's state as uci_loop does at its start, printing nothing;
// uci_handle_line handles one line (a "go" searches to its end inside the call) and returns
// false once "quit" has been handled, handling nothing more.
void uci_begin();
bool uci_handle_line(const std::string& line);

// Fields of a "go" command, each number clamped to 32 bits when given; GO_ABSENT where not given
// (outside the 32-bit range, so that every number the line can hold stays a number).
constexpr int64_t GO_ABSENT = INT64_MIN;
struct GoLimits {
    int64_t wtime = GO_ABSENT, btime = GO_ABSENT, winc = 0, binc = 0, movestogo = GO_ABSENT;
    int64_t movetime = GO_ABSENT, depth = GO_ABSENT, mate = GO_ABSENT, nodes = GO_ABSENT;
    bool infinite = false;
    bool ponder = false;
    std::vector<std::string> search_moves;  // the words after "searchmoves" that look like moves
};
// The fields of a "go" line; words it does not know are passed over.
GoLimits read_go(const std::string& line);
// Sets the depth, budget and node limit of limits from a "go" command for the given side to
// move; returns true for a search that waits for "stop". Limits given together combine (the
// first reached ends the search): the smaller of "depth" and 2 x "mate", "nodes", the smaller of
// "movetime" and the clock's budget; "infinite" (or nothing) counts only when none is given.
bool apply_go_limits(const GoLimits& go, int32_t side, SearchLimits& limits);

}  // namespace orza
