// SPDX-License-Identifier: MIT
// The benchmark: its fingerprint node count, its output, its speed arithmetic and the state it
// leaves behind on success and on both failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "book/book.h"
#include "frontend/bench.h"
#include "frontend/main.h"
#include "frontend/session.h"
#include "position/board.h"
#include "position/keys.h"
#include "search/search.h"
#include "support/engine_test.h"
#include "support/proto_helpers.h"
#include "support/rules_helpers.h"
#include "support/test_position.h"

namespace {

using namespace orza;
using enginetest::ScriptedClock;
using Bench = enginetest::EngineTest;
using BenchSpeed = enginetest::EngineTest;

const char* const bench_diagram =
    "\n"
    "8  . r b . . r k .\n"
    "7  p . . . . p p p\n"
    "6  . p . q p . n .\n"
    "5  . . . n . . N .\n"
    "4  . . p P . . . .\n"
    "3  . . P . . . P .\n"
    "2  P P Q . . P B P\n"
    "1  R . B . R . K .\n"
    "\n"
    "   a b c d e f g h\n"
    "\n";

std::string speed_line(int32_t nodes, int32_t best_ms) {
    return proto::capture_stdout([=] { print_bench_speed(nodes, best_ms); });
}

TEST_F(BenchSpeed, SpeedAndScoreText) {
    struct Case {
        int32_t nodes, best_ms;
        const char* text;
    };
    const Case cases[] = {
        {243169, 1000, "Nodes per second: 243169 (Score: 1.000)\n"},
        // 571428571.43 rounds to the float 571428544: 2349.923, where the double gives 2349.924.
        {4000000, 7, "Nodes per second: 571428571 (Score: 2349.923)\n"},
        // 333333333.33 rounds to the float 333333344: 1370.789.
        {1000000, 3, "Nodes per second: 333333333 (Score: 1370.789)\n"},
        {550778, 0, "(invalid)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(speed_line(c.nodes, c.best_ms), c.text) << c.nodes << "/" << c.best_ms;
}

std::string bench_output() { return proto::capture_stdout(run_benchmark); }

// The clock moves on by a millisecond at every reading, so that each run takes a few
// milliseconds whatever the machine (the times are read back from the output).
TEST_F(Bench, FingerprintOutputAndStateAfterSuccess) {
    const rules::Snapshot initial = rules::snapshot();
    write_file("book.txt", "e2e4 e7e5\n");
    session.move_limits = seconds_per_move(1);
    session.move_limits = depth_per_move(2);
    std::string out;
    {
        ScriptedClock clock(1000000, 1);
        out = bench_output();
    }

    // Three equal searches, each followed by its time; the last lines report on them.
    std::regex time_line("Time: (-?[0-9]+) ms\n");
    std::vector<int> times;
    for (std::sregex_iterator it(out.begin(), out.end(), time_line), end; it != end; ++it)
        times.push_back(std::stoi((*it)[1]));
    ASSERT_EQ(times.size(), 3u) << out;
    int best = std::min(times[0], std::min(times[1], times[2]));
    ASSERT_GT(best, 0) << out;
    std::string expected = bench_diagram;
    for (int t : times) expected += proto::BENCH_TRANSCRIPT + ("Time: " + std::to_string(t) + " ms\n");
    expected += "\nNodes: 550778\nBest time: " + std::to_string(best) + " ms\n" + speed_line(550778, best);
    EXPECT_EQ(out, expected);

    // The initial position with its moves, the book open again, the benchmark's settings.
    EXPECT_EQ(rules::differences(initial, rules::snapshot()), "");
    EXPECT_EQ(pos.side_to_move, WHITE);
    EXPECT_EQ(pos.castle_rights, 15);
    EXPECT_EQ(pos.ep_target, -1);
    EXPECT_EQ(pos.game_ply, 0);
    EXPECT_EQ(pos.position_key, key_from_scratch(pos));
    EXPECT_EQ(pos.ply_move_start[1] - pos.ply_move_start[0], 22);  // 20 moves and two castling candidates
    EXPECT_NE(session.book.stream, nullptr);
    EXPECT_TRUE(session.from_initial_position);
    EXPECT_EQ(session.move_limits.depth, 5);
    EXPECT_EQ(session.move_limits.budget_ms.value_or(UNLIMITED_TIME_MS), UNLIMITED_TIME_MS);
}

// The failing runs search to depth 1 only: the seam keeps them short, the paths are the same.
// The transcript's header and depth-1 line, then the run's time.
std::string depth1_run(int32_t ms) {
    const std::string transcript = proto::BENCH_TRANSCRIPT;
    const size_t header_end = transcript.find('\n') + 1;
    return transcript.substr(0, transcript.find('\n', header_end) + 1) + "Time: " + std::to_string(ms) + " ms\n";
}

// After a failure the benchmark position stays with the book closed.
void expect_failure_state() {
    const rules::Snapshot left = rules::snapshot();
    setup_benchmark_position();
    EXPECT_EQ(rules::differences(left, rules::snapshot()), "");
    EXPECT_EQ(left.game_ply, 0);
    EXPECT_EQ(session.book.stream, nullptr);
    EXPECT_EQ(session.move_limits.depth, 5);
    EXPECT_EQ(session.move_limits.budget_ms.value_or(UNLIMITED_TIME_MS), UNLIMITED_TIME_MS);
}

// A clock that stands at 4000000.500 s.
TEST_F(Bench, ZeroBestTimeIsInvalid) {
    write_file("book.txt", "e2e4 e7e5\n");
    book_load(session.book);
    ASSERT_NE(session.book.stream, nullptr);
    searcher.depth_ceiling = 1;
    std::string out;
    {
        ScriptedClock clock(4000000500u, 0);
        out = bench_output();
    }
    expect_failure_state();
    EXPECT_EQ(out, bench_diagram + depth1_run(0) + depth1_run(0) + depth1_run(0) +
                       "\nNodes: 130\nBest time: 0 ms\n(invalid)\n");
}

// A clock that stands at 4000000 s and has never shown milliseconds (the flag starts clear, as
// in the program).
TEST_F(Bench, ClockWithoutMillisecondsGivesNoSpeed) {
    write_file("book.txt", "e2e4 e7e5\n");
    book_load(session.book);
    searcher.depth_ceiling = 1;
    std::string out;
    {
        ScriptedClock clock(4000000000u, 0);
        out = bench_output();
    }
    EXPECT_FALSE(session.clock_has_ms);
    expect_failure_state();
    EXPECT_EQ(out, bench_diagram + depth1_run(0) + depth1_run(0) + depth1_run(0) +
                       "\nNodes: 130\nBest time: 0 ms\n"
                       "\nYour compiler's ftime() function is apparently only accurate\n"
                       "to the second. Please change the get_ms() function in main\n"
                       "to make it more accurate.\n\n");
}

// Without a book file the reopening after a successful run says so, after the speed line.
TEST_F(Bench, MissingBookIsReportedAfterTheSpeedLine) {
    const rules::Snapshot initial = rules::snapshot();
    searcher.depth_ceiling = 1;
    std::string out;
    {
        ScriptedClock clock(5000002, 1);  // each depth-1 run takes one reading: 1 ms
        out = bench_output();
    }
    const std::string run = depth1_run(1);
    EXPECT_EQ(out, bench_diagram + run + run + run +
                       "\nNodes: 130\nBest time: 1 ms\n"
                       "Nodes per second: 130000 (Score: 0.535)\n"
                       "Opening book missing.\n");
    EXPECT_EQ(rules::differences(initial, rules::snapshot()), "");
    EXPECT_EQ(session.book.stream, nullptr);
}

}  // namespace
