// SPDX-License-Identifier: MIT
// Two positions with two searchers at once: searches that run interleaved, one inside the other's
// clock checks, give exactly what each gives alone (moves, scores, lines, node counts, every
// progress record), since no search reads or writes anything outside its own objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "position/board.h"
#include "position/fen.h"
#include "position/movetext.h"
#include "search/search.h"
#include "support/engine_test.h"
#include "support/rules_helpers.h"

namespace {

using namespace orza;

using TwoSearchers = enginetest::EngineTest;

// A clock that never reaches a deadline: only node limits and depths end these searches.
int32_t still_clock() { return 0; }

// One side of the pair: a position set up from fen, a searcher of its own, and what its search
// reported and handed back, as text.
struct Game {
    std::unique_ptr<Position> pos{new Position()};
    std::unique_ptr<Searcher> searcher{new Searcher()};
    SearchLimits limits;
    std::vector<std::string> records;
    std::string result;

    Game(const char* fen, int32_t depth, int32_t lines, int64_t nodes) {
        searcher->clock = still_clock;
        EXPECT_EQ(set_position_from_fen(*pos, fen), 1) << fen;
        limits.depth = depth;
        limits.lines = lines;
        limits.nodes = nodes;
        limits.book = false;
    }
};

std::string line_text(const SearchLine& line) {
    std::string out;
    for (int32_t c = 0; c < line.length; c++) out += std::string(" ") + move_to_text(line.moves[c]);
    return out;
}

std::string record_text(const SearchRecord& r) {
    return std::to_string(r.depth) + " " + std::to_string(r.line_number) + " " + std::to_string(r.score) + " " +
           std::to_string(r.nodes) + ":" + line_text(r.line);
}

std::string result_text(const SearchResult& r, const Searcher& s) {
    std::string out = std::string(r.move == NO_MOVE ? "(none)" : move_to_text(r.move)) + " depth " +
                      std::to_string(r.depth) + " score " + std::to_string(r.score) + " nodes " +
                      std::to_string(r.nodes) + (r.completed ? " completed" : " stopped") + " line" + line_text(r.line);
    for (int32_t j = 0; j < r.line_count; j++)
        out += std::string(" | ") + move_to_text(r.lines[j].move) + " " + std::to_string(r.lines[j].score);
    if (r.lower_bound) out += " bound " + record_text(r.bound);
    out += " ponder " + std::string(r.ponder == NO_MOVE ? "(none)" : move_to_text(r.ponder));
    out += " node_count " + std::to_string(s.node_count);
    return out;
}

// The reporters and polls are plain functions: they find their game here.
Game* first_game = nullptr;
Game* second_game = nullptr;
int32_t polls_left_before_second = 0;

void report_first(const SearchRecord& r) { first_game->records.push_back(record_text(r)); }
void report_second(const SearchRecord& r) { second_game->records.push_back(record_text(r)); }
const SearchReporter first_reporter = {nullptr, report_first, false, nullptr};
const SearchReporter second_reporter = {nullptr, report_second, false, nullptr};

void run(Game& g, const SearchReporter& reporter) {
    g.result = result_text(run_search(*g.searcher, *g.pos, nullptr, g.limits, &reporter), *g.searcher);
}

// The first search's clock check runs the whole second search once it has been asked enough
// times; the second search's clock checks run nothing.
bool poll_runs_second() {
    if (second_game && polls_left_before_second-- == 0) run(*second_game, second_reporter);
    return false;
}

struct Pair {
    const char* fen_a;
    int32_t depth_a, lines_a;
    int64_t nodes_a;
    const char* fen_b;
    int32_t depth_b, lines_b;
    int64_t nodes_b;
    int32_t polls_before;  // clock checks of search A before search B runs inside one
};

TEST_F(TwoSearchers, InterleavedSearchesGiveWhatEachGivesAlone) {
    const Pair pairs[] = {
        // Both to their depth, B inside A's first clock check.
        {rules::perft_fens[1], 4, 1, -1, rules::perft_fens[5], 4, 1, -1, 0},
        // A with three lines (MultiPV) stopped by its node limit, B inside a later check with its
        // own node limit; then the same position on both sides.
        {rules::perft_fens[5], 5, 3, 60000, rules::perft_fens[3], 5, 1, 30000, 7},
        {rules::perft_fens[0], 4, 2, -1, rules::perft_fens[0], 5, 1, 20000, 3},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.fen_a) + " with " + p.fen_b);
        Game alone_a(p.fen_a, p.depth_a, p.lines_a, p.nodes_a);
        Game alone_b(p.fen_b, p.depth_b, p.lines_b, p.nodes_b);
        first_game = &alone_a;
        second_game = nullptr;
        alone_a.limits.poll = poll_runs_second;
        run(alone_a, first_reporter);
        first_game = &alone_b;
        run(alone_b, first_reporter);

        Game a(p.fen_a, p.depth_a, p.lines_a, p.nodes_a);
        Game b(p.fen_b, p.depth_b, p.lines_b, p.nodes_b);
        first_game = &a;
        second_game = &b;
        polls_left_before_second = p.polls_before;
        a.limits.poll = poll_runs_second;
        run(a, first_reporter);
        ASSERT_FALSE(b.result.empty()) << "search B did not run inside search A";
        first_game = second_game = nullptr;

        EXPECT_EQ(a.result, alone_a.result);
        EXPECT_EQ(a.records, alone_a.records);
        EXPECT_EQ(b.result, alone_b.result);
        EXPECT_EQ(b.records, alone_b.records);
        // Each position is left as its search found it.
        EXPECT_EQ(a.pos->search_ply, 0);
        EXPECT_EQ(b.pos->search_ply, 0);
        EXPECT_EQ(a.pos->position_key, alone_a.pos->position_key);
        EXPECT_EQ(b.pos->position_key, alone_b.pos->position_key);
    }
}

}  // namespace
