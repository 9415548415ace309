// The benchmark: its fingerprint node count, its output, its speed arithmetic and the state it
// leaves behind on success and on both failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "book/book.h"
#include "frontend/bench.h"
#include "frontend/main.h"
#include "position/board.h"
#include "position/keys.h"
#include "search/search.h"
#include "support/proto_helpers.h"

namespace {

using namespace orza;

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

// The search's fingerprint: these five lines and 550778 nodes change whenever the search,
// the move ordering or the evaluation changes.
const char* const bench_search =
    "ply      nodes  score  pv\n"
    "  1        130     20  c1e3\n"
    "  2       3441      5  g5e4 d6c7\n"
    "  3       8911     30  g5e4 d6c7 c1e3\n"
    "  4     141367     10  g5e4 d6c7 c1e3 c8d7\n"
    "  5     550778     26  c2a4 d6c7 g2d5 e6d5 c1e3\n";

bool same_board(const int32_t* color, const int32_t* piece) {
    return std::memcmp(board_color, color, sizeof board_color) == 0 &&
           std::memcmp(board_piece, piece, sizeof board_piece) == 0;
}

std::string speed_line(int32_t nodes, int32_t best_ms) {
    static int32_t n, b;
    n = nodes;
    b = best_ms;
    return proto::capture_stdout([] { print_bench_speed(n, b); });
}

TEST(BenchSpeed, SpeedAndScoreText) {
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

TEST(Bench, FingerprintOutputAndStateAfterSuccess) {
    proto::fresh_engine();
    proto::ScratchDir dir;
    dir.write("book.txt", "e2e4 e7e5\n");
    time_budget_ms = 1000;
    depth_limit = 2;
    std::string out = bench_output();

    // Three equal searches, each followed by its time; the last lines report on them.
    std::regex time_line("Time: (-?[0-9]+) ms\n");
    std::vector<int> times;
    for (std::sregex_iterator it(out.begin(), out.end(), time_line), end; it != end; ++it)
        times.push_back(std::stoi((*it)[1]));
    ASSERT_EQ(times.size(), 3u) << out;
    int best = std::min(times[0], std::min(times[1], times[2]));
    ASSERT_GT(best, 0) << out;
    std::string expected = bench_diagram;
    for (int t : times) expected += bench_search + ("Time: " + std::to_string(t) + " ms\n");
    expected += "\nNodes: 550778\nBest time: " + std::to_string(best) + " ms\n" + speed_line(550778, best);
    EXPECT_EQ(out, expected);

    // The initial position with its moves, the book open again, the benchmark's settings.
    EXPECT_TRUE(same_board(start_color, start_piece));
    EXPECT_EQ(side_to_move, WHITE);
    EXPECT_EQ(castle_rights, 15);
    EXPECT_EQ(ep_target, -1);
    EXPECT_EQ(game_ply, 0);
    EXPECT_EQ(position_key, key_from_scratch());
    EXPECT_EQ(ply_move_start[1] - ply_move_start[0], 22);  // 20 moves and two castling candidates
    EXPECT_NE(book_stream, nullptr);
    EXPECT_TRUE(book_allowed);
    EXPECT_EQ(depth_limit, 5);
    EXPECT_EQ(time_budget_ms, UNLIMITED_TIME_MS);
    book_unload();
}

// The failing runs search to depth 1 only: the seam keeps them short, the paths are the same.
const char* const depth1_run = "ply      nodes  score  pv\n  1        130     20  c1e3\nTime: 0 ms\n";

void frozen_clock_with_ms(uint32_t* seconds, int32_t* millis) {
    *seconds = 4000000;
    *millis = 500;
}
void frozen_clock_without_ms(uint32_t* seconds, int32_t* millis) {
    *seconds = 4000000;
    *millis = 0;
}

// After a failure the benchmark position stays with the book closed.
void expect_failure_state() {
    int32_t color[64], piece[64];
    std::memcpy(color, board_color, sizeof color);
    std::memcpy(piece, board_piece, sizeof piece);
    uint32_t key = position_key;
    int32_t ply = game_ply;
    setup_benchmark_position();
    EXPECT_TRUE(same_board(color, piece));
    EXPECT_EQ(key, position_key);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(book_stream, nullptr);
    EXPECT_EQ(depth_limit, 5);
    EXPECT_EQ(time_budget_ms, UNLIMITED_TIME_MS);
}

TEST(Bench, ZeroBestTimeIsInvalid) {
    proto::fresh_engine();
    proto::ScratchDir dir;
    dir.write("book.txt", "e2e4 e7e5\n");
    book_load();
    ASSERT_NE(book_stream, nullptr);
    search_depth_ceiling = 1;
    auto real_clock = clock_source;
    clock_source = frozen_clock_with_ms;
    std::string out = bench_output();
    clock_source = real_clock;
    expect_failure_state();
    EXPECT_EQ(out, std::string(bench_diagram) + depth1_run + depth1_run + depth1_run +
                       "\nNodes: 130\nBest time: 0 ms\n(invalid)\n");
    proto::fresh_engine();
}

TEST(Bench, ClockWithoutMillisecondsGivesNoSpeed) {
    proto::fresh_engine();
    proto::ScratchDir dir;
    dir.write("book.txt", "e2e4 e7e5\n");
    book_load();
    search_depth_ceiling = 1;
    auto real_clock = clock_source;
    clock_source = frozen_clock_without_ms;
    clock_has_ms = false;  // as in a program whose clock never showed milliseconds
    std::string out = bench_output();
    clock_source = real_clock;
    EXPECT_FALSE(clock_has_ms);
    expect_failure_state();
    EXPECT_EQ(out, std::string(bench_diagram) + depth1_run + depth1_run + depth1_run +
                       "\nNodes: 130\nBest time: 0 ms\n"
                       "\nYour compiler's ftime() function is apparently only accurate\n"
                       "to the second. Please change the get_ms() function in main\n"
                       "to make it more accurate.\n\n");
    proto::fresh_engine();
}

// A clock that moves on by one millisecond at every reading.
uint64_t ticking_ms;
void ticking_clock(uint32_t* seconds, int32_t* millis) {
    ticking_ms++;
    *seconds = uint32_t(ticking_ms / 1000);
    *millis = int32_t(ticking_ms % 1000);
}

// Without a book file the reopening after a successful run says so, after the speed line.
TEST(Bench, MissingBookIsReportedAfterTheSpeedLine) {
    proto::fresh_engine();
    proto::ScratchDir dir;
    search_depth_ceiling = 1;
    ticking_ms = 5000001;
    clock_source = ticking_clock;  // each depth-1 run takes one reading: 1 ms
    std::string out = bench_output();
    proto::fresh_engine();
    const char* run = "ply      nodes  score  pv\n  1        130     20  c1e3\nTime: 1 ms\n";
    EXPECT_EQ(out, std::string(bench_diagram) + run + run + run +
                       "\nNodes: 130\nBest time: 1 ms\n"
                       "Nodes per second: 130000 (Score: 0.535)\n"
                       "Opening book missing.\n");
    EXPECT_TRUE(same_board(start_color, start_piece));
    EXPECT_EQ(book_stream, nullptr);
}

}  // namespace
