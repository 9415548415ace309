// SPDX-License-Identifier: MIT
// The built-in benchmark.
#include "frontend/bench.h"

#include <cstdio>

#include "book/book.h"
#include "frontend/display.h"
#include "frontend/main.h"
#include "frontend/report.h"
#include "frontend/session.h"
#include "position/board.h"
#include "position/movegen.h"
#include "search/search.h"
#include "search/time.h"

namespace orza {

namespace {

constexpr int32_t BENCH_RUNS = 3;
constexpr int32_t BENCH_DEPTH = 5;
constexpr int32_t E = VACANT;

// clang-format off
constexpr int32_t bench_color[64] = {
    E, 1, 1, E, E, 1, 1, E,
    1, E, E, E, E, 1, 1, 1,
    E, 1, E, 1, 1, E, 1, E,
    E, E, E, 1, E, E, 0, E,
    E, E, 1, 0, E, E, E, E,
    E, E, 0, E, E, E, 0, E,
    0, 0, 0, E, E, 0, 0, 0,
    0, E, 0, E, 0, E, 0, E,
};
// clang-format on

// clang-format off
constexpr int32_t bench_piece[64] = {
    E, 3, 2, E, E, 3, 5, E,
    0, E, E, E, E, 0, 0, 0,
    E, 0, E, 4, 0, E, 1, E,
    E, E, E, 1, E, E, 1, E,
    E, E, 0, 0, E, E, E, E,
    E, E, 0, E, E, E, 0, E,
    0, 0, 4, E, E, 0, 2, 0,
    3, E, 2, E, 3, E, 5, E,
};
// clang-format on

}  // namespace

void setup_benchmark_position() { set_up_board(session.pos, bench_color, bench_piece, WHITE, 0, -1, 0); }

void print_bench_speed(int32_t nodes, int32_t best_ms) {
    if (best_ms == 0) {
        std::puts("(invalid)");
        return;
    }
    double nps = (double(nodes) / best_ms) * 1000;
    float rounded = float(nps);
    std::printf("Nodes per second: %d (Score: %.3f)\n", int32_t(nps), double(rounded) / REFERENCE_NPS);
}

void run_benchmark() {
    book_unload(session.book);
    setup_benchmark_position();
    show_board();
    // The console goes on with the benchmark's setting; the book is closed.
    session.move_limits = depth_per_move(BENCH_DEPTH);
    SearchLimits limits = play_limits();
    limits.book = false;

    int32_t run_times[BENCH_RUNS];
    SearchResult result;
    for (int32_t run = 0; run < BENCH_RUNS; run++) {
        result = run_search(session.searcher, session.pos, &session.book, limits, &console_report);
        run_times[run] = result.time_ms;
        std::printf("Time: %d ms\n", run_times[run]);
    }
    int32_t best = run_times[0];
    for (int32_t t : run_times)
        if (t < best) best = t;

    // The benchmark's fixed search stays far below 2^31 nodes.
    const int32_t nodes = int32_t(result.nodes);
    std::printf("\nNodes: %d\nBest time: %d ms\n", nodes, best);
    if (!session.clock_has_ms) {
        std::fputs(
            "\nYour compiler's ftime() function is apparently only accurate\n"
            "to the second. Please change the get_ms() function in main\n"
            "to make it more accurate.\n\n",
            stdout);
        return;
    }
    if (best == 0) {
        std::puts("(invalid)");
        return;
    }
    print_bench_speed(nodes, best);
    new_game();
    book_load(session.book);
}

}  // namespace orza
