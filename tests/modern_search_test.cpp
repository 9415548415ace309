// SPDX-License-Identifier: MIT
// The modern search (Hash above 0): its mate claims against the classic search's exact mate
// scores, games of it against itself with every move and line checked by the engine's own rules,
// reproducible node-limited searches, the table's mate scores, and the options that keep the
// classic search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/session.h"
#include "frontend/uci.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "search/modern.h"
#include "search/search.h"
#include "search/tt.h"
#include "support/engine_test.h"
#include "support/proto_helpers.h"
#include "support/test_position.h"

namespace {

using namespace orza;

using ModernSearch = enginetest::EngineTest;

std::vector<SearchRecord> records;
void keep_record(const SearchRecord& r) { records.push_back(r); }
const SearchReporter keeping = {nullptr, keep_record, false, nullptr};

SearchLimits depth_limits(int32_t depth) {
    SearchLimits limits;
    limits.depth = depth;
    limits.book = false;
    return limits;
}

void set_up(const char* fen) {
    ASSERT_EQ(set_position_from_fen(pos, fen), 1) << fen;
    generate_moves(pos);
}

// Whether the line is playable move after move from the position (which it leaves as it was).
bool line_is_legal(const SearchLine& line) {
    int32_t made = 0;
    bool legal = true;
    for (; made < line.length && legal; made++) {
        generate_moves(pos);
        bool listed = false;
        for (int32_t i = pos.ply_move_start[pos.search_ply]; i < pos.ply_move_start[pos.search_ply + 1]; i++)
            listed = listed || pos.move_stack[i].move == line.moves[made];
        legal = listed && make_move(pos, line.moves[made]);
        if (!legal) break;
    }
    while (made-- > 0) unmake_move(pos);
    pos.search_ply = 0;
    generate_moves(pos);
    return legal;
}

// Mates in 1 to 4 for either side, with the depth at which the classic search scores them exactly.
TEST_F(ModernSearch, MateClaimsAreTheClassicSearchsExactMates) {
    struct Case {
        const char* fen;
        int32_t depth;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 4},                           // mate in 1
        {"5rQk/4N1pp/8/6N1/8/8/6PP/6K1 b - - 0 1", 3},                          // mated in 1
        {"5r1k/4N1pp/8/3Q2N1/8/8/6PP/6K1 w - - 0 1", 6},                        // smothered, in 2
        {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", 4},              // in 2
        {"k7/8/2K5/8/8/8/8/7R b - - 0 1", 5},                                   // mated in 2
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 6},  // in 3
        {"1k6/8/8/2K5/8/8/8/7R w - - 0 1", 6},                                  // in 3
        {"k7/8/8/8/3K4/8/8/1R6 w - - 0 1", 8},                                  // in 4
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 4},   // mated now
    };
    TranspositionTable table;
    ASSERT_TRUE(table.resize(16));
    for (const Case& c : cases) {
        set_up(c.fen);
        const SearchResult classic = run_search(searcher, pos, nullptr, depth_limits(c.depth), nullptr);
        ASSERT_TRUE(classic.score > MATE_BOUND || classic.score < -MATE_BOUND) << c.fen;
        table.clear();
        records.clear();
        const SearchResult modern =
            run_modern_search(searcher, pos, nullptr, depth_limits(c.depth + 4), &keeping, table);
        EXPECT_EQ(modern.score, classic.score) << c.fen;
        EXPECT_EQ(modern.move == NO_MOVE, classic.move == NO_MOVE) << c.fen;
        // No iteration claims a mate sooner than the real one, for either side.
        for (const SearchRecord& r : records) {
            if (r.score > MATE_BOUND) {
                EXPECT_LE(r.score, classic.score) << c.fen << " depth " << r.depth;
            }
            if (r.score < -MATE_BOUND) {
                EXPECT_GE(r.score, classic.score) << c.fen << " depth " << r.depth;
            }
            EXPECT_TRUE(line_is_legal(r.line)) << c.fen << " depth " << r.depth;
        }
    }
}

// Games of the modern search against itself from a few openings, at a few thousand nodes a
// move: every move answered must be one of the root's legal moves, every line legal, every
// ponder move the line's reply, and the game goes on to its end by the rules.
TEST_F(ModernSearch, SelfPlayMovesAndLinesAreLegal) {
    const char* openings[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
        "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
        "8/5pk1/6p1/8/3R4/6P1/5PK1/1r6 w - - 0 40",
    };
    TranspositionTable table;
    ASSERT_TRUE(table.resize(16));
    int32_t plies = 0;
    for (const char* fen : openings) {
        set_up(fen);
        table.clear();
        for (int32_t ply = 0; ply < 160; ply++) {
            if (pos.halfmove_clock >= 100 || count_repetitions(pos, true) >= 2) break;
            SearchLimits limits = depth_limits(TIMED_DEPTH_LIMIT);
            limits.budget_ms = UNLIMITED_TIME_MS;
            limits.nodes = 3000 + 500 * (ply % 3);
            records.clear();
            const SearchResult r = run_modern_search(searcher, pos, nullptr, limits, &keeping, table);
            int32_t legal = 0;
            bool listed = false;
            for (int32_t i = pos.ply_move_start[0]; i < pos.ply_move_start[1]; i++) {
                if (!make_move(pos, pos.move_stack[i].move)) continue;
                unmake_move(pos);
                legal++;
                listed = listed || pos.move_stack[i].move == r.move;
            }
            pos.search_ply = 0;
            if (legal == 0) {
                EXPECT_EQ(r.move, NO_MOVE) << fen;
                break;
            }
            ASSERT_TRUE(listed) << fen << " ply " << ply << ": " << move_to_text(r.move);
            for (const SearchRecord& rec : records) EXPECT_TRUE(line_is_legal(rec.line)) << fen << " ply " << ply;
            if (r.lower_bound) {
                EXPECT_TRUE(line_is_legal(r.bound.line)) << fen << " ply " << ply;
            }
            const SearchLine& answered = r.lower_bound ? r.bound.line : r.line;
            if (r.ponder != NO_MOVE) {
                EXPECT_EQ(answered.moves[1], r.ponder);
            }
            ASSERT_EQ(play_game_move(pos, r.move), 1);
            generate_moves(pos);
            plies++;
        }
    }
    EXPECT_GT(plies, 200);
}

// A node-limited search gives the same move, lines and node count every time, whatever the
// table held before; so does a fixed depth from the same table state.
TEST_F(ModernSearch, NodeLimitedSearchesAreReproducible) {
    TranspositionTable table;
    ASSERT_TRUE(table.resize(4));
    set_up("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    SearchLimits limits = depth_limits(TIMED_DEPTH_LIMIT);
    limits.nodes = 50000;
    std::vector<std::string> runs;
    for (int32_t k = 0; k < 3; k++) {
        records.clear();
        const SearchResult r = run_modern_search(searcher, pos, nullptr, limits, &keeping, table);
        std::string text = std::string(move_to_text(r.move)) + " " + std::to_string(r.nodes);
        for (const SearchRecord& rec : records)
            text += " " + std::to_string(rec.score) + "/" + std::to_string(rec.nodes);
        runs.push_back(text);
        // Something else in between fills the table.
        run_modern_search(searcher, pos, nullptr, depth_limits(5 + k), nullptr, table);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
}

TEST_F(ModernSearch, TableKeepsMateScoresFromTheirOwnPosition) {
    const int32_t mate_in_3_at_ply_5 = MATE_SCORE - 10;  // mate found at ply 10 from the root
    EXPECT_EQ(score_to_table(mate_in_3_at_ply_5, 5), MATE_SCORE - 5);
    EXPECT_EQ(score_from_table(MATE_SCORE - 5, 2), MATE_SCORE - 7);
    EXPECT_EQ(score_from_table(score_to_table(-MATE_SCORE + 9, 4), 6), -MATE_SCORE + 11);
    EXPECT_EQ(score_to_table(123, 7), 123);
    TranspositionTable table;
    ASSERT_TRUE(table.resize(1));
    table.store(42, make_move_word(12, 28, 0, MB_PAWN | MB_DOUBLE_PUSH), -300, 6, BOUND_UPPER);
    TableEntry e;
    ASSERT_TRUE(table.probe(42, e));
    EXPECT_EQ(e.score, -300);
    EXPECT_EQ(e.depth, 6);
    EXPECT_EQ(e.bound(), BOUND_UPPER);
    EXPECT_EQ(e.move, make_move_word(12, 28, 0, MB_PAWN | MB_DOUBLE_PUSH));
    EXPECT_FALSE(table.probe(43, e));
    table.clear();
    EXPECT_FALSE(table.probe(42, e));
    EXPECT_TRUE(table.resize(-5));
    EXPECT_EQ(table.size_mb(), 0);
}

// Threads above 1: the helpers share the table and stop with the main search, which answers a
// legal move with a legal line, and finds the mates the classic search scores.
TEST_F(ModernSearch, ThreadsAnswerLegallyAndFindTheMates) {
    TranspositionTable table;
    ASSERT_TRUE(table.resize(8));
    struct Case {
        const char* fen;
        int32_t depth;
        int32_t score;  // 0: not a mate
    };
    const Case cases[] = {
        {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8", 9, 0},
        {"k7/8/8/8/3K4/8/8/1R6 w - - 0 1", 12, MATE_SCORE - 7},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 10, MATE_SCORE - 5},
    };
    for (const Case& c : cases) {
        set_up(c.fen);
        records.clear();
        const SearchResult r = run_modern_search(searcher, pos, nullptr, depth_limits(c.depth), &keeping, table, 3);
        SearchLine first;
        first.length = 1;
        first.moves[0] = r.move;
        EXPECT_TRUE(line_is_legal(first)) << c.fen;
        EXPECT_TRUE(line_is_legal(r.line)) << c.fen;
        if (c.score != 0) {
            EXPECT_EQ(r.score, c.score) << c.fen;
        } else {
            EXPECT_LT(r.score, MATE_BOUND) << c.fen;
            EXPECT_EQ(r.depth, c.depth) << c.fen;
        }
        EXPECT_EQ(pos.search_ply, 0);
    }
}

// The histories last from one search to the next, but a new game or a cleared table starts
// them empty again: the same search then gives the same lines and counts as the first time.
TEST_F(ModernSearch, NewGameAndClearHashStartTheHistoriesAgain) {
    const std::string game = "position startpos moves e2e4 e7e5 g1f3 b8c6\ngo depth 8\n";
    const std::string other = "position startpos moves d2d4 g8f6 c2c4\ngo depth 8\n";
    for (const char* reset : {"ucinewgame\n", "setoption name Clear Hash\n"}) {
        enginetest::reset_engine();
        std::string input = "uci\nsetoption name Hash value 16\n";
        input += game;
        input += other;
        input += reset;
        input += game;
        const std::string out = proto::mask_uci_times(proto::run_loop(uci_loop, input));
        std::vector<std::string> searches(1);
        for (const std::string& line : proto::split_lines(out)) {
            if (line.rfind("info depth", 0) != 0 && line.rfind("bestmove", 0) != 0) continue;
            searches.back() += line + "\n";
            if (line.rfind("bestmove", 0) == 0) searches.emplace_back();
        }
        ASSERT_EQ(searches.size(), 4u) << out;
        EXPECT_EQ(searches[2], searches[0]) << reset;
    }
}

// Hash back at 0, and the strength levels with any Hash, are the classic search line for line.
TEST_F(ModernSearch, HashZeroAndTheLevelsKeepTheClassicSearch) {
    const std::string game = "position startpos moves e2e4 e7e5\ngo depth 5\n";
    const std::string plain = proto::mask_uci_times(proto::run_loop(uci_loop, "uci\n" + game));
    enginetest::reset_engine();
    const std::string back = proto::mask_uci_times(
        proto::run_loop(uci_loop, "uci\nsetoption name Hash value 16\nsetoption name Hash value 0\n" + game));
    EXPECT_EQ(back, plain);
    enginetest::reset_engine();
    const std::string level = "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1610\n";
    const std::string classic_level = proto::mask_uci_times(proto::run_loop(uci_loop, "uci\n" + level + game));
    enginetest::reset_engine();
    const std::string hashed_level =
        proto::mask_uci_times(proto::run_loop(uci_loop, "uci\nsetoption name Hash value 16\n" + level + game));
    EXPECT_EQ(hashed_level, classic_level);
    enginetest::reset_engine();
    const std::string modern =
        proto::mask_uci_times(proto::run_loop(uci_loop, "uci\nsetoption name Hash value 16\n" + game));
    EXPECT_NE(modern, plain);
    EXPECT_NE(modern.find("bestmove "), std::string::npos);
}

}  // namespace
