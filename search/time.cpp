// SPDX-License-Identifier: MIT
// The time manager.
#include "search/time.h"

#include "position/board.h"
#include "position/numbers.h"

namespace orza {

namespace {

constexpr int64_t NO_NODE_LIMIT = -1;  // SearchLimits::nodes: none

// The modern search's times under a clock of clock_ms with the optimum given: no new iteration
// after 85 % of the optimum, and the deadline at 4 times it but at most a quarter of the clock
// (or the optimum, when larger).
int64_t soft_time(int64_t optimum) { return optimum * 85 / 100; }
int64_t hard_time(int64_t optimum, int64_t clock_ms) {
    const int64_t cap = clock_ms / 4 > optimum ? clock_ms / 4 : optimum;
    return optimum * 4 < cap ? optimum * 4 : cap;
}

// The time a move should take under a clock of clock_ms with an increment of inc_ms: the
// clock over the moves to go and three quarters of the increment, at most a third of the clock.
int64_t clock_optimum(int64_t clock_ms, int64_t moves_to_go, int64_t inc_ms) {
    const int64_t optimum = clock_ms / moves_to_go + inc_ms * 3 / 4;
    return optimum > clock_ms / 3 ? clock_ms / 3 : optimum;
}

}  // namespace

bool apply_go_limits(const GoLimits& go, int32_t side, int32_t move_overhead, SearchLimits& limits) {
    std::optional<int64_t> clock = side == WHITE ? go.wtime : go.btime;
    if (clock) *clock = *clock - move_overhead < 0 ? 0 : *clock - move_overhead;
    const int64_t inc = (side == WHITE ? go.winc : go.binc).value_or(0);
    limits.nodes = NO_NODE_LIMIT;
    limits.depth = TIMED_DEPTH_LIMIT;
    // Limits given together combine: the first one reached ends the search.
    auto lower_depth = [&](int64_t d) {
        int32_t in_range = int32_t(d < 1 ? 1 : d > TIMED_DEPTH_LIMIT ? TIMED_DEPTH_LIMIT : d);
        if (in_range < limits.depth) limits.depth = in_range;
    };
    std::optional<int32_t> budget;
    auto lower_budget = [&](int64_t ms) {
        if (!budget || clamp32(ms) < *budget) budget = clamp32(ms);
    };
    bool bounded = false;
    if (go.depth) lower_depth(*go.depth), bounded = true;
    // A mate in N needs 2N plies: the quiescence search below them sees no mate.
    if (go.mate) lower_depth(2 * *go.mate), bounded = true;
    if (go.nodes) limits.nodes = *go.nodes < 0 ? 0 : *go.nodes, bounded = true;
    if (go.movetime) lower_budget(*go.movetime), bounded = true;
    if (clock) {
        int64_t divisor = go.movestogo ? *go.movestogo + 1 : 30;
        if (divisor < 1) divisor = 1;
        int64_t share = *clock / divisor + inc / 2;
        if (share > *clock / 3) share = *clock / 3;
        lower_budget(share);
        bounded = true;
        const int64_t optimum = clock_optimum(*clock, divisor, inc);
        int64_t hard = hard_time(optimum, *clock);
        if (go.movetime && *go.movetime < hard) hard = *go.movetime < 0 ? 0 : *go.movetime;
        limits.soft_ms = clamp32(soft_time(optimum));
        limits.hard_ms = clamp32(hard);
    } else {
        limits.soft_ms = -1;
        limits.hard_ms = -1;
    }
    // A budget given may exceed UNLIMITED_TIME_MS: it is a budget all the same.
    limits.budget_ms = budget ? *budget : UNLIMITED_TIME_MS;
    return !bounded;
}

MoveLimits depth_per_move(int32_t n) {
    // Depth 0 would run no iteration at all, and the engine would play nothing.
    return MoveLimits{n < 1 ? 1 : n, std::nullopt, std::nullopt, std::nullopt};
}

MoveLimits time_per_move(int32_t ms) { return MoveLimits{TIMED_DEPTH_LIMIT, ms, std::nullopt, std::nullopt}; }

MoveLimits seconds_per_move(int32_t n) { return time_per_move(clamp32(int64_t(n) * 1000)); }

MoveLimits clock_per_move(int32_t centiseconds, std::optional<int32_t> fixed_ms, int32_t increment_ms) {
    const int64_t clock_ms = int64_t(centiseconds) * 10;
    if (!fixed_ms) {
        MoveLimits move = time_per_move(int32_t(clock_ms / 30));
        const int64_t optimum = clock_optimum(clock_ms < 0 ? 0 : clock_ms, 30, increment_ms < 0 ? 0 : increment_ms);
        move.soft_ms = clamp32(soft_time(optimum));
        move.hard_ms = clamp32(hard_time(optimum, clock_ms));
        return move;
    }
    const int64_t margin = clock_ms / 20 > 50 ? clock_ms / 20 : 50;
    const int64_t budget = clock_ms - margin < *fixed_ms ? clock_ms - margin : *fixed_ms;
    return time_per_move(clamp32(budget < 0 ? 0 : budget));
}

void apply_move_limits(const MoveLimits& move, SearchLimits& limits) {
    limits.depth = move.depth;
    limits.budget_ms = move.budget_ms ? *move.budget_ms : UNLIMITED_TIME_MS;
    limits.soft_ms = move.soft_ms.value_or(-1);
    limits.hard_ms = move.hard_ms.value_or(-1);
}

void lift_search_deadline(Searcher& s) { set_search_deadline(s, UNLIMITED_TIME_MS); }

}  // namespace orza
