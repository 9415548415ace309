// SPDX-License-Identifier: MIT
// The time manager: what the protocols' limits (UCI's "go", XBoard's "time", "st", "sd" and
// "level", the console's "st" and "sd") bound a search by. An absent limit is std::nullopt.
#pragma once

#include <cstdint>
#include <optional>

#include "search/search.h"

namespace orza {

// The limits of a UCI "go", each number as given (clamped to 32 bits).
struct GoLimits {
    std::optional<int64_t> wtime, btime, winc, binc, movestogo, movetime, depth, mate, nodes;
    bool infinite = false;
};
// Sets the depth, budget and node limit of limits from go for the given side to move, its clock
// less move_overhead milliseconds (never below 0); returns true for a search that waits for
// "stop". Limits given together combine (the first reached ends the search): the smaller of
// "depth" and 2 x "mate", "nodes", the smaller of "movetime" and the clock's budget; "infinite"
// (or nothing) counts only when none is given. Under a clock it also sets the modern search's
// soft and hard times: an optimum of the clock over the moves to go (30 when not given) and
// three quarters of the increment, at most a third of the clock; no new iteration after 85 % of
// it, and the deadline at 4 times it but at most a quarter of the clock (or the optimum, when
// larger), and never past "movetime".
bool apply_go_limits(const GoLimits& go, int32_t side, int32_t move_overhead, SearchLimits& limits);

// The console's and XBoard's setting for the engine's own moves: the deepest iteration, and the
// time a move.
struct MoveLimits {
    int32_t depth = DEFAULT_DEPTH_LIMIT;
    std::optional<int32_t> budget_ms;
    // Under a clock, the modern search's soft and hard times (the classic search ignores them).
    std::optional<int32_t> soft_ms, hard_ms;
};
// "sd n": depth n (at least 1), no time limit.
MoveLimits depth_per_move(int32_t n);
// ms milliseconds a move ("st" in seconds), the depth at TIMED_DEPTH_LIMIT.
MoveLimits time_per_move(int32_t ms);
MoveLimits seconds_per_move(int32_t n);
// XBoard's "time": the engine's clock in centiseconds; a thirtieth of it for a move, and for the
// modern search the soft and hard times as under a UCI clock with the increment of "level";
// under a fixed time a move (fixed_ms, from "st"), the fixed time or, when the clock for the
// move is shorter, that clock less a margin of a twentieth (at least 50 ms), so that the move is
// never late.
MoveLimits clock_per_move(int32_t centiseconds, std::optional<int32_t> fixed_ms, int32_t increment_ms = 0);
// The depth, budget and the modern search's times of limits from move.
void apply_move_limits(const MoveLimits& move, SearchLimits& limits);

// The running search of s has no deadline: only its poll ends it.
void lift_search_deadline(Searcher& s);

}  // namespace orza
