// SPDX-License-Identifier: MIT
// The time manager: what UCI's "go" lines (their fields read by the UCI mode) and XBoard's and
// the console's settings bound a search by, their precedence, and the numbers read from the line.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "frontend/session.h"
#include "frontend/uci.h"
#include "frontend/xboard.h"
#include "position/board.h"
#include "search/search.h"
#include "search/time.h"
#include "support/engine_test.h"
#include "support/proto_helpers.h"

namespace {

using namespace orza;
using TimeManager = enginetest::EngineTest;

// Each "go" line read and applied for the side to move, over limits that hold other values
// (every one is set); and, for a search with a bound, the loop answering it in a position where
// that side is stalemated (the search ends at once, whatever its limits).
TEST_F(TimeManager, EveryGoLimitAndItsPrecedence) {
    struct Case {
        const char* go;
        int32_t side;
        int32_t depth, budget;
        int64_t nodes;
        bool waits;  // for "stop"
    };
    const int32_t W = WHITE, B = BLACK, U = UNLIMITED_TIME_MS, D = TIMED_DEPTH_LIMIT;
    const Case cases[] = {
        // The clock: T/30 + I/2, never more than T/3; T/(M + 1) + I/2 with "movestogo M".
        {"go wtime 60000", W, D, 2000, -1, false},
        {"go wtime 60000 winc 2000", W, D, 3000, -1, false},
        {"go wtime 3000 winc 10000", W, D, 1000, -1, false},  // capped at T/3
        {"go wtime 60000 btime 90000 winc 2000 binc 1000", B, D, 3500, -1, false},
        {"go wtime 60000 btime 90000 winc 2000 binc 1000", W, D, 3000, -1, false},
        {"go wtime 29", W, D, 0, -1, false},                                  // the division truncates
        {"go wtime 2147483647 winc 2147483647", W, D, 715827882, -1, false},  // a 64-bit sum
        {"go wtime 60000 winc 1000 movestogo 9", W, D, 6500, -1, false},
        {"go wtime 60000 movestogo 1", W, D, 20000, -1, false},   // capped
        {"go wtime 60000 movestogo 0", W, D, 20000, -1, false},   // divisor 1
        {"go wtime 30000 movestogo -5", W, D, 10000, -1, false},  // divisor 1
        // "movetime" and "depth".
        {"go movetime 200", W, D, 200, -1, false},
        {"go wtime 60000 btime 60000 movetime 200", W, D, 200, -1, false},
        {"go wtime 60000 btime 60000 movestogo 10 movetime 200 depth 6", W, 6, 200, -1, false},
        {"go depth 0", W, 1, U, -1, false},
        {"go depth -5", W, 1, U, -1, false},
        {"go depth 99", W, D, U, -1, false},
        {"go depth 32", W, D, U, -1, false},
        // "nodes" and "mate" (a mate in N takes 2N plies).
        {"go nodes 5000", W, D, U, 5000, false},
        {"go nodes 0", W, D, U, 0, false},
        {"go nodes -7", W, D, U, 0, false},  // counts as 0
        {"go mate 3", W, 6, U, -1, false},
        {"go mate 0", W, 1, U, -1, false},
        {"go mate 20", W, D, U, -1, false},
        {"go mate -2147483648", W, 1, U, -1, false},
        // Limits given together combine: the first one reached ends the search.
        {"go depth 5 mate 2", W, 4, U, -1, false},  // the smaller depth
        {"go depth 3 mate 2", W, 3, U, -1, false},
        {"go mate 2 nodes 100", W, 4, U, 100, false},
        {"go nodes 100 movetime 500", W, D, 500, 100, false},
        {"go nodes 100 wtime 60000", W, D, 2000, 100, false},
        {"go movetime 500 wtime 60000", W, D, 500, -1, false},  // the smaller budget
        {"go movetime 5000 wtime 60000", W, D, 2000, -1, false},
        {"go wtime 1000 btime 1000 depth 30", B, 30, 33, -1, false},
        {"go movetime 200 depth 30 nodes 50000", W, 30, 200, 50000, false},
        {"go infinite nodes 100 depth 3", W, 3, U, 100, false},
        {"go btime 3000 depth 4", W, 4, U, -1, false},  // the other side's clock is no limit
        // No limit, "infinite", or only the other side's clock: the search waits for "stop";
        // "infinite" counts only without another limit.
        {"go", W, D, U, -1, true},
        {"go infinite", W, D, U, -1, true},
        {"go wtime 60000 winc 5000", B, D, U, -1, true},
        {"go infinite depth 3", W, 3, U, -1, false},
        {"go infinite movetime 100", W, D, 100, -1, false},
        {"go infinite wtime 60000", W, D, 2000, -1, false},
        {"go infinite btime 60000", W, D, U, -1, true},
        // Numbers beyond 32 bits are clamped before use.
        {"go depth 99999999999", B, D, U, -1, false},
        {"go movetime 99999999999", B, D, INT32_MAX, -1, false},
        {"go btime 99999999999 binc 99999999999", B, D, 715827882, -1, false},
        {"go btime 9000 movestogo 2", B, D, 3000, -1, false},
        {"go wtime 1 btime 3000 winc 5000", B, D, 100, -1, false},
        // Every number given is a limit, -1 included: it must not read as "not given".
        {"go depth -1", B, 1, U, -1, false},
        {"go movetime -1", B, D, -1, -1, false},
        {"go btime -1", B, D, 0, -1, false},                      // -1/30 + 0, capped at -1/3 = 0
        {"go btime 30000 movestogo -1", B, D, 10000, -1, false},  // divisor 0 taken as 1, capped
    };
    for (const Case& c : cases) {
        SearchLimits limits;
        limits.depth = 7;
        limits.budget_ms = 1234;
        limits.nodes = 12345;
        EXPECT_EQ(apply_go_limits(read_go(c.go).limits, c.side, 0, limits), c.waits) << c.go;
        EXPECT_EQ(limits.depth, c.depth) << c.go;
        EXPECT_EQ(limits.budget_ms, c.budget) << c.go;
        EXPECT_EQ(limits.nodes, c.nodes) << c.go;
        if (c.waits) continue;
        enginetest::reset_engine();
        const char* stalemated = c.side == WHITE ? "7K/5q2/6k1/8/8/8/8/8 w - - 0 1" : "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
        std::string out = proto::run_loop(uci_loop, std::string("position fen ") + stalemated + "\n" + c.go + "\n");
        EXPECT_NE(out.find("\nbestmove 0000\n"), std::string::npos) << c.go << "\n" << out;
    }
}

// Move Overhead comes off the clock of the side to move before its budget, never below 0; a
// "movetime" is kept whole.
TEST_F(TimeManager, MoveOverheadComesOffTheClock) {
    struct Case {
        const char* go;
        int32_t side, overhead, budget;
    };
    const Case cases[] = {
        {"go wtime 60000", WHITE, 3000, 1900},
        {"go wtime 60000 btime 90000", BLACK, 3000, 2900},
        {"go wtime 1000 winc 4000", WHITE, 5000, 0},  // the clock at 0: no increment counts
        {"go movetime 200", WHITE, 5000, 200},
        {"go movetime 200 wtime 60000", WHITE, 59000, 33},  // the smaller: the clock less overhead
    };
    for (const Case& c : cases) {
        SearchLimits limits;
        EXPECT_FALSE(apply_go_limits(read_go(c.go).limits, c.side, c.overhead, limits)) << c.go;
        EXPECT_EQ(limits.budget_ms, c.budget) << c.go;
    }
}

// The modern search's times under a clock: no new iteration after 85 % of an optimum (the clock
// over the moves to go and three quarters of the increment, at most a third of the clock), the
// deadline at 4 times the optimum but at most a quarter of the clock (or the optimum) and never
// past "movetime"; without a clock, neither.
TEST_F(TimeManager, ModernSearchSoftAndHardTimes) {
    struct Case {
        const char* go;
        int32_t side, soft, hard;
    };
    const Case cases[] = {
        {"go wtime 10000 btime 10000 winc 100 binc 100", WHITE, 346, 1632},
        {"go wtime 1000 winc 100", WHITE, 91, 250},  // a quarter of the clock
        {"go btime 9000 movestogo 2", BLACK, 2550, 3000},
        {"go wtime 1 btime 3000 winc 5000", BLACK, 85, 400},
        {"go wtime 60000 movetime 500", WHITE, 1700, 500},
        {"go btime -1", BLACK, 0, 0},
        {"go movetime 500", WHITE, -1, -1},
        {"go depth 5", WHITE, -1, -1},
        {"go infinite", WHITE, -1, -1},
    };
    for (const Case& c : cases) {
        SearchLimits limits;
        apply_go_limits(read_go(c.go).limits, c.side, 0, limits);
        EXPECT_EQ(limits.soft_ms, c.soft) << c.go;
        EXPECT_EQ(limits.hard_ms, c.hard) << c.go;
    }
}

// XBoard's clock: the classic budget stays a thirtieth; the modern search's times follow it as
// under a UCI clock, and a fixed time a move (or a depth) sets none.
TEST_F(TimeManager, XBoardClockSoftAndHardTimes) {
    struct Case {
        int32_t centiseconds;
        std::optional<int32_t> fixed_ms;
        int32_t budget, soft, hard;
    };
    const Case cases[] = {
        {30000, std::nullopt, 10000, 8500, 40000},  // 300 s: the optimum 10 s, 4 times it
        {1000, std::nullopt, 333, 283, 1332},       // 10 s: 4 times the optimum, under a quarter
        {0, std::nullopt, 0, 0, 0},
        {30000, 2000, 2000, -1, -1},
    };
    for (const Case& c : cases) {
        SearchLimits limits;
        apply_move_limits(clock_per_move(c.centiseconds, c.fixed_ms), limits);
        EXPECT_EQ(limits.budget_ms, c.budget) << c.centiseconds;
        EXPECT_EQ(limits.soft_ms, c.soft) << c.centiseconds;
        EXPECT_EQ(limits.hard_ms, c.hard) << c.centiseconds;
    }
    SearchLimits limits;
    apply_move_limits(depth_per_move(5), limits);
    EXPECT_EQ(limits.soft_ms, -1);
    EXPECT_EQ(limits.hard_ms, -1);
}

// The increment of XBoard's "level" counts in the modern search's times as under a UCI clock
// (10 s + 0.1 s as "go wtime 10000 winc 100"); the classic budget stays a thirtieth of the clock.
TEST_F(TimeManager, XBoardLevelIncrement) {
    struct Case {
        const char* lines;
        int32_t budget, soft, hard;
    };
    const Case cases[] = {
        {"level 0 0:10 0.1\ntime 1000\n", 333, 346, 1632},
        {"level 0 2 1.25\ntime 1000\n", 333, 1079, 2500},  // 333 + 937, at most a quarter of the clock
        {"level 40 5 0\ntime 1000\n", 333, 283, 1332},
        {"level 0 0:10 0.1\nlevel 0 1 x\ntime 1000\n", 333, 283, 1332},  // not a number: none
        {"level 0 0:10 0.1\nst 2\ntime 1000\n", 2000, -1, -1},
    };
    for (const Case& c : cases) {
        enginetest::reset_engine();
        proto::run_loop(xboard_loop, c.lines);
        SearchLimits limits;
        apply_move_limits(session.move_limits, limits);
        EXPECT_EQ(limits.budget_ms, c.budget) << c.lines;
        EXPECT_EQ(limits.soft_ms, c.soft) << c.lines;
        EXPECT_EQ(limits.hard_ms, c.hard) << c.lines;
    }
}

}  // namespace
