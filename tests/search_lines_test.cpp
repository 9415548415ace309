// SPDX-License-Identifier: MIT
// Several lines a search (MultiPV), the root's passing over moves (root moves given), and what a
// search stopped inside an iteration hands back: the line of the move it answers and the reply
// expected to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/report.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "search/search.h"
#include "support/engine_test.h"
#include "support/proto_helpers.h"
#include "support/rules_helpers.h"
#include "support/test_position.h"

namespace {

using namespace orza;
using enginetest::reset_engine;
using enginetest::ScriptedClock;

using SearchLines = enginetest::EngineTest;
using RootPassing = enginetest::EngineTest;
using SearchStopped = enginetest::EngineTest;

std::string text(Move m) { return m == NO_MOVE ? "(none)" : move_to_text(m); }

std::string line_text(const SearchLine& line) {
    std::string out;
    for (int32_t c = 0; c < line.length; c++) out += std::string(c ? " " : "") + move_to_text(line.moves[c]);
    return out;
}

// Every record a search hands its reporter, as "depth line_number score nodes: moves".
std::vector<SearchRecord> records;
void keep_record(const SearchRecord& r) { records.push_back(r); }
const SearchReporter keeping = {nullptr, keep_record, false, nullptr};

std::string record_text(const SearchRecord& r, bool with_nodes) {
    return std::to_string(r.depth) + " " + std::to_string(r.line_number) + " " + std::to_string(r.score) +
           (with_nodes ? " " + std::to_string(r.nodes) : "") + ": " + line_text(r.line);
}

struct Outcome {
    SearchResult result;
    std::vector<SearchRecord> records;
};

void set_up(const char* fen) {
    reset_engine();
    EXPECT_EQ(set_position_from_fen(pos, fen), 1) << fen;
    pos.search_ply = 0;
    generate_moves(pos);
}

// Searches the position on the board.
Outcome search_here(SearchLimits limits) {
    limits.book = false;
    records.clear();
    Outcome run;
    run.result = run_search(searcher, pos, &session.book, limits, &keeping);
    run.records = records;
    return run;
}

Outcome search_fen(const char* fen, const SearchLimits& limits) {
    set_up(fen);
    return search_here(limits);
}

SearchLimits to_depth(int32_t depth, int32_t lines = 1) {
    SearchLimits limits;
    limits.depth = depth;
    limits.lines = lines;
    return limits;
}

// In generation order (a search leaves the root's list in the order it tried the moves).
std::vector<Move> legal_root_moves() {
    generate_moves(pos);
    std::vector<Move> legal;
    for (int32_t i = pos.ply_move_start[0]; i < pos.ply_move_start[1]; i++)
        if (make_move(pos, pos.move_stack[i].move)) unmake_move(pos), legal.push_back(pos.move_stack[i].move);
    return legal;
}

// Line 1 of every iteration is the search with one line: depth, score and moves; the other
// lines follow it, each with a first move of its own, scoring no better than the line before,
// as many as the root has moves.
TEST_F(SearchLines, LineOneIsTheSearchWithOneLine) {
    for (const char* fen : rules::perft_fens) {
        const Outcome single = search_fen(fen, to_depth(5));
        const int32_t legal = rules::legal_move_count();
        for (int32_t lines : {2, 3, 8}) {
            SCOPED_TRACE(std::string(fen) + " lines " + std::to_string(lines));
            const Outcome multi = search_fen(fen, to_depth(5, lines));
            const int32_t expected_lines = std::min(lines, legal);
            std::vector<std::string> line_one;
            for (const SearchRecord& r : multi.records)
                if (r.line_number == 1) line_one.push_back(record_text(r, false));
            ASSERT_EQ(int32_t(multi.records.size()), int32_t(single.records.size()) * expected_lines);
            for (size_t k = 0; k < single.records.size(); k++) {
                SearchRecord plain = single.records[k];
                plain.line_number = 1;
                EXPECT_EQ(line_one[k], record_text(plain, false));
                // One iteration's lines, in order, each printed after all were searched.
                std::vector<Move> firsts;
                for (int32_t j = 0; j < expected_lines; j++) {
                    const SearchRecord& r = multi.records[k * size_t(expected_lines) + size_t(j)];
                    EXPECT_EQ(r.line_number, j + 1);
                    EXPECT_EQ(r.depth, plain.depth);
                    EXPECT_EQ(r.nodes, multi.records[k * size_t(expected_lines)].nodes);
                    ASSERT_GT(r.line.length, 0);
                    EXPECT_EQ(std::count(firsts.begin(), firsts.end(), r.line.moves[0]), 0);
                    if (j > 0) {
                        EXPECT_LE(r.score, multi.records[k * size_t(expected_lines) + size_t(j) - 1].score);
                    }
                    firsts.push_back(r.line.moves[0]);
                }
            }
            EXPECT_EQ(text(multi.result.move), text(single.result.move));
            EXPECT_EQ(multi.result.score, single.result.score);
            EXPECT_EQ(line_text(multi.result.line), line_text(single.result.line));
            ASSERT_EQ(multi.result.line_count, expected_lines);
            for (int32_t j = 0; j < expected_lines; j++) {
                const SearchRecord& r = multi.records[multi.records.size() - size_t(expected_lines) + size_t(j)];
                EXPECT_EQ(text(multi.result.lines[j].move), text(r.line.moves[0]));
                EXPECT_EQ(multi.result.lines[j].score, r.score);
            }
        }
    }
}

// Line j scores what a search of the moves left after the first moves of lines 1 to j - 1
// scores: the score of a fixed-depth search does not depend on the order of its moves.
TEST_F(SearchLines, EachLineScoresTheBestOfTheMovesLeft) {
    for (const char* fen : {rules::perft_fens[0], rules::perft_fens[1], rules::perft_fens[3]}) {
        const Outcome multi = search_fen(fen, to_depth(4, 4));
        ASSERT_EQ(multi.result.line_count, 4);
        std::vector<Move> left = legal_root_moves();
        for (int32_t j = 0; j < 4; j++) {
            SearchLimits limits = to_depth(4);
            for (Move m : left) limits.root_moves.moves[limits.root_moves.count++] = m;
            const Outcome rest = search_fen(fen, limits);
            EXPECT_EQ(rest.result.score, multi.result.lines[j].score) << fen << " line " << j + 1;
            left.erase(std::find(left.begin(), left.end(), multi.result.lines[j].move));
        }
    }
}

// The search with one line prints no line number; a count beyond the root's moves gives as many
// lines as it has, and a count below 1 one line.
TEST_F(SearchLines, LineCounts) {
    const char* three_moves = "7k/8/8/8/8/8/8/K7 w - - 0 1";  // the king's a2, b1 and b2
    EXPECT_EQ(search_fen(three_moves, to_depth(2, 256)).result.line_count, 3);
    EXPECT_EQ(search_fen(three_moves, to_depth(2, 0)).result.line_count, 1);
    EXPECT_EQ(search_fen(three_moves, to_depth(2, 1)).records.back().line_number, 0);
    set_up(three_moves);
    SearchLimits limits = to_depth(2, 256);
    limits.root_moves.count = 2;
    limits.root_moves.moves[0] = rules::root_move("a1b1");
    limits.root_moves.moves[1] = rules::root_move("a1a2");
    const Outcome listed = search_here(limits);
    ASSERT_EQ(listed.result.line_count, 2);
    EXPECT_NE(text(listed.result.lines[0].move), "a1b2");
    EXPECT_NE(text(listed.result.lines[1].move), "a1b2");
}

// A list of every legal move, in any order, searches exactly as no list: lines, node counts and
// the tables left behind. A shorter list plays only its moves.
TEST_F(RootPassing, EveryMoveListedSearchesAsNoList) {
    for (const char* fen : rules::perft_fens) {
        SCOPED_TRACE(fen);
        const Outcome plain = search_fen(fen, to_depth(4));
        const std::vector<int32_t> history(&searcher.history[0][0], &searcher.history[0][0] + 64 * 64);
        std::vector<Move> legal = legal_root_moves();
        std::reverse(legal.begin(), legal.end());
        SearchLimits limits = to_depth(4);
        for (Move m : legal) limits.root_moves.moves[limits.root_moves.count++] = m;
        const Outcome listed = search_fen(fen, limits);
        ASSERT_EQ(listed.records.size(), plain.records.size());
        for (size_t k = 0; k < plain.records.size(); k++)
            EXPECT_EQ(record_text(listed.records[k], true), record_text(plain.records[k], true));
        EXPECT_EQ(listed.result.nodes, plain.result.nodes);
        EXPECT_TRUE(history == std::vector<int32_t>(&searcher.history[0][0], &searcher.history[0][0] + 64 * 64));

        limits.root_moves.count = 2;  // the last two legal moves in generation order
        const Outcome two = search_fen(fen, limits);
        for (const SearchRecord& r : two.records) {
            ASSERT_GT(r.line.length, 0);
            EXPECT_TRUE(r.line.moves[0] == legal[0] || r.line.moves[0] == legal[1]) << line_text(r.line);
        }
    }
}

// A list that holds no legal move counts as none.
TEST_F(RootPassing, AListOfNoLegalMoveIsNoList) {
    const Outcome plain = search_fen(rules::perft_fens[0], to_depth(3));
    SearchLimits limits = to_depth(3);
    limits.root_moves.count = 1;
    limits.root_moves.moves[0] = make_move_word(12, 28, 0, 0);  // e7e5 for White: not in the list
    const Outcome listed = search_fen(rules::perft_fens[0], limits);
    EXPECT_EQ(listed.result.nodes, plain.result.nodes);
    EXPECT_EQ(text(listed.result.move), text(plain.result.move));
}

// A clock that advances 1 ms a reading ends a search with a budget of B ms at node B * 1024.
Outcome search_on_clock(const char* fen, SearchLimits limits, int32_t budget_ms) {
    set_up(fen);
    limits.depth = TIMED_DEPTH_LIMIT;
    limits.budget_ms = budget_ms;
    ScriptedClock clock(5000, 1);
    return search_here(limits);
}

Outcome search_on_clock(const char* fen, int32_t budget_ms, int32_t lines = 1) {
    return search_on_clock(fen, to_depth(TIMED_DEPTH_LIMIT, lines), budget_ms);
}

// From the initial position, depth 3 ends at node 800 with d2d4 d7d5 b1c3 (35); at node 1024
// depth 4's first move is unfinished: d2d4 stands, with its reply. At node 4096 e2e4 has scored
// 5 with its line, more than depth 3's d2d4: that is the line answered, a lower bound at depth 4.
TEST_F(SearchStopped, TheLineOfTheMoveAnswered) {
    const char* start = rules::perft_fens[0];
    const Outcome early = search_on_clock(start, 1);
    EXPECT_FALSE(early.result.completed);
    EXPECT_EQ(text(early.result.move), "d2d4");
    EXPECT_FALSE(early.result.lower_bound);
    EXPECT_EQ(text(early.result.ponder), "d7d5");

    const Outcome later = search_on_clock(start, 4);
    EXPECT_EQ(text(later.result.move), "e2e4");
    EXPECT_EQ(later.result.depth, 3);
    ASSERT_TRUE(later.result.lower_bound);
    EXPECT_EQ(record_text(later.result.bound, true), "4 0 5 4096: e2e4 d7d5 f1b5 c8d7 b5d3");
    EXPECT_EQ(text(later.result.ponder), "d7d5");
    const std::string uci = proto::capture_stdout([&] { uci_report.lower_bound(later.result.bound); });
    EXPECT_EQ(uci.substr(0, uci.find(" time ")), "info depth 4 score cp 5 lowerbound");
    EXPECT_NE(uci.find(" nodes 4096 nps "), std::string::npos) << uci;
    EXPECT_EQ(uci.substr(uci.find(" pv ")), " pv e2e4 d7d5 f1b5 c8d7 b5d3\n");

    // A completed search: the last line's second move; none for a line of one move.
    const Outcome done = search_fen(start, to_depth(3));
    EXPECT_FALSE(done.result.lower_bound);
    EXPECT_EQ(text(done.result.ponder), "d7d5");
    EXPECT_EQ(text(search_fen(start, to_depth(1)).result.ponder), "(none)");
}

// Stopped inside line 2 or later of an iteration, the search answers that iteration's line 1,
// which is then the bound when its move is not the one shown last.
TEST_F(SearchStopped, InsideALaterLine) {
    const char* start = rules::perft_fens[0];
    for (int32_t budget = 1; budget <= 40; budget++) {
        const Outcome single = search_on_clock(start, budget);
        const Outcome multi = search_on_clock(start, budget, 3);
        SCOPED_TRACE("budget " + std::to_string(budget));
        ASSERT_FALSE(multi.result.completed);
        // Line 1 of the multi search is never ahead of the single one's progress at the same
        // node; when it has finished an iteration the single one had not, that iteration's
        // line 1 is the one answered.
        ASSERT_LE(multi.result.depth, single.result.depth);
        if (!multi.result.lower_bound) {
            EXPECT_EQ(text(multi.result.move), text(multi.result.line.moves[0]));
            continue;
        }
        EXPECT_NE(text(multi.result.move), text(multi.result.line.moves[0]));
        EXPECT_EQ(text(multi.result.bound.line.moves[0]), text(multi.result.move));
        EXPECT_EQ(multi.result.bound.depth, multi.result.depth + 1);
        // The iteration's line 1 finished: its score and line are those of the single search.
        const Outcome exact = search_fen(start, to_depth(multi.result.bound.depth));
        if (text(exact.result.move) == text(multi.result.move) && exact.result.score == multi.result.bound.score) {
            EXPECT_EQ(line_text(multi.result.bound.line), line_text(exact.result.line));
        }
    }
}

// Stopped before any root move has a score: the first legal move it may play, in generation
// order, alone as its line, with the root's evaluation; with root moves given, the first of them.
TEST_F(SearchStopped, BeforeAnyRootMoveScored) {
    const char* crowd = "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ b - - 0 1";
    const Outcome stopped = search_on_clock(crowd, 1);
    ASSERT_FALSE(stopped.result.completed);
    EXPECT_TRUE(stopped.records.empty());
    const std::vector<Move> legal = legal_root_moves();
    ASSERT_EQ(legal.size(), 83u);
    EXPECT_EQ(text(stopped.result.move), text(legal[0]));
    ASSERT_TRUE(stopped.result.lower_bound);
    EXPECT_EQ(record_text(stopped.result.bound, true), "1 0 0 1024: " + std::string(text(legal[0])));
    EXPECT_EQ(text(stopped.result.ponder), "(none)");

    SearchLimits limits;
    limits.root_moves.count = 2;
    limits.root_moves.moves[0] = legal[40];
    limits.root_moves.moves[1] = legal[7];
    EXPECT_EQ(text(search_on_clock(crowd, limits, 1).result.move), text(legal[7]));
}

}  // namespace
