// SPDX-License-Identifier: MIT
// The search: exact progress output of fixed-depth searches, mates, stalemate, draws by
// repetition and the fifty-move rule, history and ordering, quiescence, and the clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "frontend/bench.h"
#include "frontend/display.h"
#include "frontend/main.h"
#include "frontend/report.h"
#include "frontend/session.h"
#include "frontend/xboard.h"
#include "position/board.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "search/search.h"
#include "support/engine_test.h"
#include "support/program.h"
#include "support/proto_helpers.h"
#include "support/rules_helpers.h"
#include "support/test_position.h"

namespace {

using namespace orza;
using enginetest::reset_engine;
using enginetest::ScriptedClock;
using proto::console_search;
using rules::play_line;
using rules::setup;

using SearchOutput = enginetest::EngineTest;
using SearchConsole = enginetest::EngineTest;
using SearchDraws = enginetest::EngineTest;
using SearchOrdering = enginetest::EngineTest;
using Quiescence = enginetest::EngineTest;
using SearchClock = enginetest::EngineTest;
using SearchClockTiming = enginetest::EngineTest;

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string text(Move m) { return m == NO_MOVE ? "(none)" : move_to_text(m); }

// ---------------------------------------------------------------------------------------------
// Fixed-depth searches pinned line by line: node counts, scores and principal variations.

struct Transcript {
    const char* name;
    const char* fen;  // nullptr: the benchmark position
    int32_t depth;
    const char* expected;
};

const Transcript transcripts[] = {
    // Depth 1: every reply leaves Black without a capture, so each leaf stands pat and the score
    // is White's best static gain: d2d4 and e2e4 both move a pawn from -40 to 8 (+48); d2d4 is
    // generated first and ties keep the earlier entry. 21 nodes = the root + 20 leaves.
    // Depth 2: Black's best static gain is also 48 (d7d5 answers d2d4 symmetrically), so 0.
    {"initial position", START_FEN, 5,
     "ply      nodes  score  pv\n"
     "  1         21     48  d2d4\n"
     "  2         84      0  d2d4 d7d5\n"
     "  3        800     35  d2d4 d7d5 b1c3\n"
     "  4       4219      5  e2e4 d7d5 f1b5 c8d7 b5d3\n"
     "  5      22461     35  e2e4 e7e5 d2d4 d7d5 g1f3\n"},
    // The figures that "bench" prints.
    {"benchmark position", nullptr, 5, proto::BENCH_TRANSCRIPT},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5,
     "ply      nodes  score  pv\n"
     "  1       3076     85  e2a6 b4c3\n"
     "  2       6327     85  e2a6 b4c3\n"
     "  3      19864     42  d5e6 e7e6 e2a6 e6e5\n"
     "  4      65193     42  d5e6 e7e6 e2a6 e6e5\n"
     "  5     293198      8  d5e6 e7e6 e2a6 h3g2 f3g2 e6e5\n"},
    {"rook endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5,
     "ply      nodes  score  pv\n"
     "  1         15     44  b4f4\n"
     "  2        203     64  b4f4 h4g3 f4f7\n"
     "  3       1036     53  b4f4 h4g3 f4f7 c7c6\n"
     "  4       5286     38  b4f4 h4g3 f4f7 c7c6 f7g7\n"
     "  5      31990      8  e2e3 h4g3 e3f4 d6d5 b5b6 c7b6 a5b6 g3g2\n"},
    // Promotions on both sides (b2a1q, d1a1 recapturing the new queen).
    {"promotions, White to move", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5,
     "ply      nodes  score  pv\n"
     "  1       1781   -325  c4c5 b2a1q d1a1 a3a4 c5b6 a4b4 b6c7 b4b5\n"
     "  2       4146   -325  c4c5 b2a1q d1a1 a3a4 c5b6 a4b4 b6c7 b4b5\n"
     "  3      16062   -417  d2d4 a3e3 g1h1 b2a1q d1a1 e3h6\n"
     "  4      84604   -431  c4c5 b6c5 b4c5 a3c5 d2d4 b2a1q d1a1 c5a7\n"
     "  5     226454   -431  c4c5 b6c5 b4c5 a3c5 d2d4 b2a1q d1a1 c5a7\n"},
    // The same position with the colours swapped and mirrored, Black to move: the same scores
    // and the mirrored lines (the node counts differ, since the moves are generated in another
    // order).
    {"promotions mirrored, Black to move", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 5,
     "ply      nodes  score  pv\n"
     "  1       2007   -325  c5c4 b7a8q d8a8 a6a5 c4b3 a5b5 b3c2 b5b4\n"
     "  2       4353   -325  c5c4 b7a8q d8a8 a6a5 c4b3 a5b5 b3c2 b5b4\n"
     "  3      16797   -417  d7d5 a6e6 g8h8 b7a8q d8a8 e6h3\n"
     "  4      84796   -431  c5c4 b3c4 b5c4 a6c4 d7d5 b7a8q d8a8 c4a2\n"
     "  5     225884   -431  c5c4 b3c4 b5c4 a6c4 d7d5 b7a8q d8a8 c4a2\n"},
    {"promotion with capture", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5,
     "ply      nodes  score  pv\n"
     "  1         72    484  d7c8q d8c8 e1f2\n"
     "  2        457    484  d7c8q d8c8 e1f2\n"
     "  3       2507    484  d7c8q d8c8 e1f2\n"
     "  4      13432    424  d7c8q d8c8 e1f2 f8g8\n"
     "  5      86709    471  d7c8q d8c8 e1f2 f8g8 f2g1\n"},
    // Mate in one (a1a8) is proved at depth 2: at depth 1 the reply is a quiescence leaf, which
    // knows no mate. 10000 - 1, and no depth-3 iteration.
    {"mate in one", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 6,
     "ply      nodes  score  pv\n"
     "  1         18    175  a1a7\n"
     "  2         84   9999  a1a8\n"},
    // Mate in two through a check: the checked reply is searched a ply deeper, so depth 3 proves
    // d2d8 c8d8 d1d8 (10000 - 3).
    {"mate in two with a check", "2r3k1/5ppp/8/8/8/8/3R1PPP/3R2K1 w - - 0 1", 6,
     "ply      nodes  score  pv\n"
     "  1         24    535  d2d7\n"
     "  2        146    515  d2d7 c8c2\n"
     "  3        998   9997  d2d8 c8d8 d1d8\n"},
    // Quiet mate in two (a1a7, then b1b8): it takes depth 4.
    {"quiet mate in two", "7k/8/8/8/8/8/8/RR4K1 w - - 0 1", 6,
     "ply      nodes  score  pv\n"
     "  1         24   1060  a1a7\n"
     "  2        133   1050  a1a7 h8g8\n"
     "  3       1064   1070  a1a7 h8g8 b1b7\n"
     "  4       6616   9997  a1a7 h8g8 b1b8\n"},
    // Checkmated at the root (after f2f3 e7e5 g2g4 d8h4): one node, -10000, no move, and the
    // mate score ends the iterations.
    {"checkmated at the root", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 6,
     "ply      nodes  score  pv\n"
     "  1          1  -10000 \n"},
    // Stalemated at the root: every iteration is one node with score 0 and no move.
    {"stalemated at the root", "k7/8/1Q6/8/8/8/8/7K b - - 0 1", 4,
     "ply      nodes  score  pv\n"
     "  1          1      0 \n"
     "  2          2      0 \n"
     "  3          3      0 \n"
     "  4          4      0 \n"},
    // A repetition inside the search is a draw: after b1b2 h8g8 b2b1, g8h8 brings back the first
    // position. At depth 1 that reply is a quiescence leaf (no repetition test) and Black, a
    // queen down, scores -870; from depth 2 on the repetition scores 0.
    {"repetition", "7k/8/8/8/8/8/8/1Q5K w - - 0 1 moves b1b2 h8g8 b2b1", 3,
     "ply      nodes  score  pv\n"
     "  1          5   -870  g8f7\n"
     "  2         36      0  g8h8\n"
     "  3         62      0  g8h8\n"},
};

void set_up_transcript(const Transcript& t) {
    if (!t.fen) {
        setup_benchmark_position();
        generate_moves(pos);
        return;
    }
    std::string fen = t.fen;
    size_t moves = fen.find(" moves ");
    ASSERT_TRUE(setup(fen.substr(0, moves).c_str())) << t.fen;
    if (moves != std::string::npos) {
        ASSERT_TRUE(play_line(fen.c_str() + moves + 7)) << t.fen;
    }
}

TEST_F(SearchOutput, FixedDepthTranscripts) {
    for (const Transcript& t : transcripts) {
        reset_engine();
        set_up_transcript(t);
        EXPECT_EQ(console_search(t.depth), t.expected) << t.name;
        EXPECT_EQ(pos.search_ply, 0) << t.name;
    }
}

TEST_F(SearchOutput, ChosenMoveIsTheLineHead) {
    struct Case {
        const char* fen;
        int32_t depth;
        const char* move;
    };
    const Case cases[] = {
        {START_FEN, 5, "e2e4"},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 6, "a1a8"},
        {"2r3k1/5ppp/8/8/8/8/3R1PPP/3R2K1 w - - 0 1", 6, "d2d8"},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 6, "(none)"},
        {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", 4, "(none)"},
    };
    for (const Case& c : cases) {
        reset_engine();
        ASSERT_TRUE(setup(c.fen));
        SearchResult result;
        console_search(c.depth, &result);
        EXPECT_EQ(text(result.move), c.move) << c.fen;
        EXPECT_EQ(text(result.line.length > 0 ? result.line.moves[0] : NO_MOVE), c.move) << c.fen;
        EXPECT_TRUE(result.completed) << c.fen;
    }
}

// The XBoard form: depth, score, elapsed hundredths (truncated), nodes, line. The clock is read at
// the start and at the line (depth 1 here has no clock check in between).
TEST_F(SearchOutput, XBoardLineTime) {
    const struct {
        uint32_t step_ms;
        const char* expected;
    } cases[] = {{1234, "1 48 123 21 d2d4\n"}, {9, "1 48 0 21 d2d4\n"}};
    for (const auto& c : cases) {
        reset_engine();
        SearchLimits limits;
        limits.depth = 1;
        std::string out;
        {
            ScriptedClock clock(777, c.step_ms);
            out = proto::capture_stdout([&] { run_search(searcher, pos, &session.book, limits, &xboard_report); });
        }
        EXPECT_EQ(out, c.expected);
    }
}

// With the game record one slot from full, the root returns the static score without a move, at
// every depth.
TEST_F(SearchOutput, GameRecordNearlyFull) {
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int32_t k = 0; k < GAME_RECORD_CAPACITY - 1; k++) ASSERT_TRUE(play_line(cycle[k % 4])) << k;
    ASSERT_EQ(pos.game_ply, GAME_RECORD_CAPACITY - 1);
    std::string expected = "ply      nodes  score  pv\n";
    for (int32_t d = 1; d <= 3; d++) {
        char line[64];
        std::snprintf(line, sizeof line, "%3d  %9d  %5d \n", d, d, evaluate(pos, searcher.pawns));
        expected += line;
    }
    SearchResult result;
    EXPECT_EQ(console_search(3, &result), expected);
    EXPECT_EQ(result.move, NO_MOVE);
    EXPECT_EQ(pos.game_ply, GAME_RECORD_CAPACITY - 1);
}

// "sd n" below 1 sets depth 1, at the console and in the XBoard mode: a depth of 0 would run no
// iteration and leave the engine without a move. An unreadable number changes nothing.
TEST_F(SearchConsole, DepthBelowOneSearchesOnePly) {
    std::string out = proto::console_session("sd 0\non\nbye\n");
    EXPECT_NE(out.find("orza> orza> ply      nodes  score  pv\n"
                       "  1         21     48  d2d4\n"
                       "Computer's move: d2d4\n"),
              std::string::npos)
        << out;
    struct Case {
        const char* lines;
        int32_t depth;
    };
    const Case cases[] = {
        {"sd 0\n", 1}, {"sd -1\n", 1}, {"sd -2147483648\n", 1}, {"sd -99999999999\n", 1},
        {"sd 1\n", 1}, {"sd 7\n", 7},  {"sd 3\nsd x\n", 3},
    };
    for (const Case& c : cases) {
        reset_engine();
        proto::console_session(c.lines);
        EXPECT_EQ(session.move_limits.depth, c.depth) << "console " << c.lines;
        reset_engine();
        proto::run_loop(xboard_loop, c.lines);
        EXPECT_EQ(session.move_limits.depth, c.depth) << "xboard " << c.lines;
    }
}

// ---------------------------------------------------------------------------------------------
// Draws inside the search.

TEST_F(SearchDraws, RepetitionBelowTheRootOnly) {
    ASSERT_TRUE(setup("7k/8/8/8/8/8/8/1Q5K w - - 0 1"));
    ASSERT_TRUE(play_line("b1b2 h8g8 b2b1 g8h8"));  // back to the first position, White to move
    ASSERT_EQ(count_repetitions(pos), 1);
    ASSERT_GT(evaluate(pos, searcher.pawns), 800);

    // Below the root the node is a draw at once: one node, score 0, empty line.
    pos.search_ply = 1;
    searcher.pv_follow = false;
    searcher.node_count = 0;
    EXPECT_EQ(alpha_beta(searcher, pos, -10000, 10000, 3), 0);
    EXPECT_EQ(searcher.node_count, 1);
    EXPECT_EQ(searcher.pv_lengths[1], 1);

    // The root is searched as usual.
    pos.search_ply = 0;
    generate_moves(pos);
    EXPECT_GT(alpha_beta(searcher, pos, -10000, 10000, 2), 800);
}

// Only the positions since the last capture or pawn move count: the stretch scanned is
// game_record[game_ply - halfmove_clock .. game_ply - 1] (from 0 when the clock is larger).
TEST_F(SearchDraws, RepetitionStretchFollowsTheHalfmoveClock) {
    ASSERT_TRUE(play_line("g1f3 g8f6 f3g1 f6g8"));
    ASSERT_EQ(pos.game_ply, 4);
    const struct { int32_t clock, count; } cases[] = {{4, 1}, {3, 0}, {0, 0}, {200, 1}};
    for (const auto& c : cases) {
        pos.halfmove_clock = c.clock;
        EXPECT_EQ(count_repetitions(pos), c.count) << "halfmove_clock " << c.clock;
    }
    // Two pawn moves later the stretch starts after e7e6, and that position comes back.
    pos.halfmove_clock = 4;
    ASSERT_TRUE(play_line("e2e3 e7e6 g1f3 g8f6 f3g1 f6g8"));
    EXPECT_EQ(pos.halfmove_clock, 4);
    EXPECT_EQ(count_repetitions(pos), 1);
}

// halfmove_clock 100 or more: a node whose loop completes scores 0 whatever its moves gave; a
// cut-off still returns beta; a node without a legal move still scores mate or stalemate.
TEST_F(SearchDraws, FiftyMoveRuleAfterTheMoveLoop) {
    struct Case {
        const char* name;
        const char* fen;
        int32_t alpha, beta, depth, score;
    };
    const Case cases[] = {
        {"queen up, loop completes", "7k/8/8/8/8/8/8/1Q5K w - - 100 80", -10000, 10000, 2, 0},
        {"queen up, cut-off", "7k/8/8/8/8/8/8/1Q5K w - - 100 80", -10000, -5000, 2, -5000},
        {"mate in one found, loop completes", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 100 80", -10000, 10000, 2, 0},
        {"clock at 99: the mated child scores mate", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80", -10000, 10000, 2, 9999},
        {"checkmated", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 100 3", -10000, 10000, 2, -10000},
        {"stalemated", "k7/8/1Q6/8/8/8/8/7K b - - 100 80", -10000, 10000, 2, 0},
        {"clock at 99, queen up", "7k/8/8/8/8/8/8/1Q5K w - - 99 80", -10000, 10000, 2, 0},
    };
    for (const Case& c : cases) {
        reset_engine();  // no previous line to follow
        ASSERT_TRUE(setup(c.fen)) << c.name;
        EXPECT_EQ(alpha_beta(searcher, pos, c.alpha, c.beta, c.depth), c.score) << c.name;
    }
    // The line is still recorded: at the root the mating move heads it.
    reset_engine();
    ASSERT_TRUE(setup("6k1/5ppp/8/8/8/8/8/R5K1 w - - 100 80"));
    SearchResult result;
    console_search(2, &result);
    EXPECT_EQ(text(result.move), "a1a8");
}

// ---------------------------------------------------------------------------------------------
// History, ordering and the previous line.

// The root has a single legal move, a pawn push, which always raises alpha (from -10000). No
// other move of the tree has the same two squares within the depth (the pawn has left its square
// and no piece can reach it in the plies left), so the counter holds the root's increment alone.
TEST_F(SearchOrdering, HistoryIncrementIsTheExtendedDepth) {
    const struct {
        const char* name;
        const char* fen;
        const char* move;
        int32_t expected;
    } cases[] = {
        // e4 blocked; g1 and g2 covered by the rook g8, h2 by the bishop b8.
        {"not in check", "kb4r1/8/8/8/4p3/8/4P3/7K w - - 0 1", "e2e3", 3},
        // Bishop d5 gives check; f2f3 is the only block, and the escapes are covered as above.
        {"in check: one ply more", "kb4r1/8/8/3b4/8/8/5P2/7K w - - 0 1", "f2f3", 4},
    };
    for (const auto& c : cases) {
        reset_engine();  // empty history, no previous line to follow
        ASSERT_TRUE(setup(c.fen)) << c.name;
        ASSERT_EQ(rules::legal_move_count(), 1) << c.name;
        Move push = rules::root_move(c.move);
        ASSERT_NE(push, NO_MOVE) << c.name;
        alpha_beta(searcher, pos, -10000, 10000, 3);
        EXPECT_EQ(searcher.history[move_from(push)][move_to(push)], c.expected) << c.name;
    }
}

// Fills the ply-0 list with moves 1..n (distinct words) and the given scores.
void fill_list(const std::vector<int32_t>& scores) {
    pos.search_ply = 0;
    pos.ply_move_start[0] = 0;
    pos.ply_move_start[1] = int32_t(scores.size());
    for (size_t k = 0; k < scores.size(); k++) pos.move_stack[k] = {Move(k + 1), scores[k]};
}

std::vector<Move> list_moves() {
    std::vector<Move> moves;
    for (int32_t i = pos.ply_move_start[0]; i < pos.ply_move_start[1]; i++) moves.push_back(pos.move_stack[i].move);
    return moves;
}

TEST_F(SearchOrdering, PickBestMove) {
    // 500, 900, 900, 0: the first 900 comes to the front and the 500 takes its place; the second
    // 900 is the next pick.
    fill_list({500, 900, 900, 0});
    pick_best_move(pos, 0);
    EXPECT_EQ(list_moves(), (std::vector<Move>{2, 1, 3, 4}));
    EXPECT_EQ(pos.move_stack[0].order_score, 900);
    EXPECT_EQ(pos.move_stack[1].order_score, 500);
    pick_best_move(pos, 1);
    EXPECT_EQ(list_moves(), (std::vector<Move>{2, 3, 1, 4}));
    // 5, 5, 9 are tried third, second, first.
    fill_list({5, 5, 9});
    std::vector<Move> tried;
    for (int32_t i = 0; i < 3; i++) {
        pick_best_move(pos, i);
        tried.push_back(pos.move_stack[i].move);
    }
    EXPECT_EQ(tried, (std::vector<Move>{3, 2, 1}));
    // Entries below 0 never displace entry i; the search starts at i, not at the list's start.
    fill_list({-5, -1, -3});
    pick_best_move(pos, 0);
    EXPECT_EQ(list_moves(), (std::vector<Move>{1, 2, 3}));
    fill_list({100, 7, 3, 8});
    pick_best_move(pos, 1);
    EXPECT_EQ(list_moves(), (std::vector<Move>{1, 4, 3, 2}));
}

TEST_F(SearchOrdering, PromotePvMoveMatchesTheWholeWord) {
    const Move target = make_move_word(52, 36, 0, MB_PAWN | MB_DOUBLE_PUSH);
    const Move same_squares = make_move_word(52, 36, 0, MB_PAWN);
    pos.search_ply = 0;
    pos.ply_move_start[0] = 0;
    pos.ply_move_start[1] = 3;
    pos.move_stack[0] = {same_squares, 40};
    pos.move_stack[1] = {target, 7};
    pos.move_stack[2] = {target, 9};  // a second copy: only the first match is promoted
    searcher.pv_moves[0][0] = target;
    searcher.pv_follow = true;
    promote_pv_move(searcher, pos);
    EXPECT_TRUE(searcher.pv_follow);
    EXPECT_EQ(pos.move_stack[0].order_score, 40);
    EXPECT_EQ(pos.move_stack[1].order_score, 10000007);
    EXPECT_EQ(pos.move_stack[2].order_score, 9);

    // No entry matches: following stops and nothing changes.
    pos.move_stack[1] = {same_squares, 7};
    pos.move_stack[2] = {same_squares, 9};
    promote_pv_move(searcher, pos);
    EXPECT_FALSE(searcher.pv_follow);
    EXPECT_EQ(pos.move_stack[1].order_score, 7);
    EXPECT_EQ(pos.move_stack[2].order_score, 9);

    // An empty list clears it too; at ply p the target is pv_moves[0][p].
    pos.search_ply = 2;
    pos.ply_move_start[2] = pos.ply_move_start[3] = 5;
    searcher.pv_follow = true;
    promote_pv_move(searcher, pos);
    EXPECT_FALSE(searcher.pv_follow);
    pos.search_ply = 2;
    pos.ply_move_start[3] = 6;
    pos.move_stack[5] = {target, 0};
    searcher.pv_moves[0][2] = target;
    promote_pv_move(searcher, pos);
    EXPECT_TRUE(searcher.pv_follow);
    EXPECT_EQ(pos.move_stack[5].order_score, 10000000);
}

// ---------------------------------------------------------------------------------------------
// Quiescence.

TEST_F(Quiescence, StandPat) {
    // Stand pat equal to beta: beta at once, one node, nothing generated.
    ASSERT_TRUE(setup("4k3/3p4/4p3/8/8/8/8/3QK3 w - - 0 1"));  // only capture: d1d7, which loses the queen
    int32_t x = evaluate(pos, searcher.pawns);
    pos.ply_move_start[1] = -7;
    searcher.node_count = 0;
    EXPECT_EQ(quiescence(searcher, pos, x - 50, x), x);
    EXPECT_EQ(searcher.node_count, 1);
    EXPECT_EQ(pos.ply_move_start[1], -7);

    // Between alpha and beta, the stand-pat score is the floor even though the capture loses.
    generate_moves(pos);
    EXPECT_EQ(quiescence(searcher, pos, x - 50, x + 50), x);
    EXPECT_EQ(searcher.pv_lengths[0], 0);
    EXPECT_GT(searcher.node_count, 2);  // the capture and the recapture were searched

    // No captures: the larger of alpha and the stand-pat score, with an empty line.
    ASSERT_TRUE(setup(START_FEN));
    EXPECT_EQ(quiescence(searcher, pos, -50, 50), 0);
    EXPECT_EQ(quiescence(searcher, pos, 20, 50), 20);
    EXPECT_EQ(searcher.pv_lengths[0], 0);

    // In check without a helpful capture: the stand-pat score, never a mate score.
    ASSERT_TRUE(setup("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"));
    EXPECT_EQ(quiescence(searcher, pos, -10000, 10000), evaluate(pos, searcher.pawns));
}

TEST_F(Quiescence, LastPlySlotReturnsTheRawEvaluation) {
    ASSERT_TRUE(setup("4k3/3p4/4p3/8/8/8/8/3QK3 w - - 0 1"));
    int32_t x = evaluate(pos, searcher.pawns);
    pos.search_ply = 31;
    EXPECT_EQ(quiescence(searcher, pos, x + 100, x + 200), x);  // below alpha
    EXPECT_EQ(quiescence(searcher, pos, x - 200, x - 100), x);  // above beta
    EXPECT_EQ(searcher.pv_lengths[31], 31);
    // alpha_beta at that ply too (after its repetition test), at any depth.
    EXPECT_EQ(alpha_beta(searcher, pos, x + 100, x + 200, 3), x);
}

// ---------------------------------------------------------------------------------------------
// The clock.

// At every clock reading inside the tree: the root move being searched.
int32_t traced_root_ply;
std::vector<std::string> traced_root_moves;
void trace_root_move() {
    if (pos.search_ply > 0) traced_root_moves.push_back(move_to_text(pos.game_record[traced_root_ply].move));
}

// A clock that advances 1 ms per reading makes the k-th clock check (node k * 1024) read the
// start + k, so a budget of B ms ends the search exactly at node B * 1024.
// From the initial position (see the transcript above): depth 3 ends at node 800 with d2d4
// best; depth 4 searches d2d4 first (promoted), e2e4 later, and ends with e2e4 best.
TEST_F(SearchClock, AbortKeepsTheBestRootMoveSoFar) {
    const struct {
        int32_t budget;
        const char* root_at_abort;  // root move being searched when the clock ran out
        const char* chosen;
    } cases[] = {
        // Node 1024: depth 4's first root move (d2d4) is unfinished, so the choice is still
        // depth 3's d2d4.
        {1, "d2d4", "d2d4"},
        // Node 4096: e2e4 has been searched in full (the trace saw it at node 3072 and has moved
        // on to g1h3); it is depth 4's final choice, so nothing after it raised alpha.
        {4, "g1h3", "e2e4"},
    };
    const std::string finished_lines =
        "ply      nodes  score  pv\n"
        "  1         21     48  d2d4\n"
        "  2         84      0  d2d4 d7d5\n"
        "  3        800     35  d2d4 d7d5 b1c3\n";
    for (const auto& c : cases) {
        reset_engine();
        SearchLimits limits;
        limits.depth = TIMED_DEPTH_LIMIT;
        limits.budget_ms = c.budget;
        traced_root_ply = pos.game_ply;
        traced_root_moves.clear();
        const rules::Snapshot before = rules::snapshot();
        std::string out;
        SearchResult result;
        {
            ScriptedClock clock(5000, 1, trace_root_move);
            out = proto::capture_stdout(
                [&] { result = run_search(searcher, pos, &session.book, limits, &console_report); });
        }
        EXPECT_EQ(out, finished_lines) << "budget " << c.budget;  // the unfinished one prints nothing
        EXPECT_FALSE(result.completed);
        EXPECT_EQ(result.nodes, c.budget * 1024);
        // The last finished iteration, whatever the unfinished one chose.
        EXPECT_EQ(result.depth, 3);
        EXPECT_EQ(result.score, 35);
        EXPECT_EQ(result.line.length, 3);
        ASSERT_EQ(int32_t(traced_root_moves.size()), c.budget);
        EXPECT_EQ(traced_root_moves.back(), c.root_at_abort);
        if (c.budget == 4) {
            EXPECT_EQ(traced_root_moves[2], "e2e4");
        }
        EXPECT_EQ(text(result.move), c.chosen) << "budget " << c.budget;
        EXPECT_EQ(pos.search_ply, 0);
        EXPECT_EQ(rules::differences(before, rules::snapshot()), "") << "budget " << c.budget;
    }
}

// The take-back after an abort restores castling rights, the en-passant target, the clocks and
// the game record, from wherever in the tree the clock ran out.
TEST_F(SearchClock, AbortRestoresTheGameState) {
    const struct {
        const char* fen;
        const char* moves;
        int32_t budget;
    } cases[] = {
        {START_FEN, "e2e4 d7d5 e4e5 f7f5", 3},  // en-passant target f6
        {START_FEN, "g1f3 g8f6 h1g1 h8g8", 2},  // rights lost, halfmove clock 4
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "", 7},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "", 5},
    };
    for (const auto& c : cases) {
        reset_engine();
        ASSERT_TRUE(setup(c.fen));
        ASSERT_TRUE(play_line(c.moves));
        SearchLimits limits;
        limits.depth = TIMED_DEPTH_LIMIT;
        limits.budget_ms = c.budget;
        const rules::Snapshot before = rules::snapshot();
        SearchResult result;
        {
            ScriptedClock clock(123456, 1);
            result = run_search(searcher, pos, &session.book, limits, nullptr);
        }
        EXPECT_FALSE(result.completed) << c.fen << " " << c.moves;
        EXPECT_EQ(result.nodes, c.budget * 1024);
        EXPECT_EQ(pos.search_ply, 0);
        EXPECT_NE(result.move, NO_MOVE);
        EXPECT_EQ(rules::differences(before, rules::snapshot()), "") << c.fen << " " << c.moves;
        EXPECT_EQ(pos.position_key, key_from_scratch(pos));
    }
}

// A deadline interval across the points where the clock passes 2^31 - 1 (to -2^31 as a signed
// value) and 2^32 - 1 (to 0) gives the same budget as one that does not.
TEST_F(SearchClock, DeadlineAcrossTheClockWrap) {
    const uint32_t starts[] = {5000, 0x7ffffffeu, 0xfffffffeu};
    for (uint32_t start : starts) {
        reset_engine();
        SearchLimits limits;
        limits.depth = TIMED_DEPTH_LIMIT;
        limits.budget_ms = 4;
        SearchResult result;
        {
            ScriptedClock clock(start, 1);
            result = run_search(searcher, pos, &session.book, limits, nullptr);
        }
        EXPECT_FALSE(result.completed) << start;
        EXPECT_EQ(result.nodes, 4 * 1024) << start;
        EXPECT_EQ(text(result.move), "e2e4") << start;
    }
}

// Printed node counts are the search's count in 64 bits. Here the count jumps, at the first
// clock check (node 1024), to 2^32 - 1024, so the clock check's node_count wraps to 0 a thousand
// nodes later: every UCI line and the progress after that show the true count, which is the
// count of the same search without the jump plus the jump, and nps follows it.
bool jumped_yet = false;
bool jump_nodes_at_first_check() {
    if (!jumped_yet) searcher.node_count = int32_t(0xfffffc00u);
    jumped_yet = true;
    return false;
}

TEST_F(SearchClock, NodeCountsPastTheWrapStayWhole) {
    constexpr int64_t JUMP = 0xfffff800;
    ScriptedClock clock(1000, 0);
    SearchLimits limits;
    limits.book = false;
    // Each line's nodes and nps; the answered move and its count.
    auto run = [&](bool jump) {
        limits.poll = jump ? jump_nodes_at_first_check : nullptr;
        jumped_yet = false;
        SearchResult result;
        std::string out =
            proto::capture_stdout([&] { result = run_search(searcher, pos, &session.book, limits, &uci_report); });
        std::vector<std::pair<int64_t, int64_t>> counts;
        for (size_t at = 0; (at = out.find(" nodes ", at)) != std::string::npos; at++) {
            long long nodes, nps;
            EXPECT_EQ(std::sscanf(out.c_str() + at, " nodes %lld nps %lld", &nodes, &nps), 2) << out;
            counts.push_back({nodes, nps});
        }
        EXPECT_EQ(result.nodes, counts.back().first);
        return counts;
    };
    const auto plain = run(false);
    const auto jumped = run(true);
    ASSERT_EQ(plain.size(), jumped.size());
    ASSERT_GT(plain.back().first, 1024);  // the last line comes after the jump
    for (size_t k = 0; k < plain.size(); k++) {
        const int64_t expected = plain[k].first + (plain[k].first > 1024 ? JUMP : 0);
        EXPECT_EQ(jumped[k].first, expected) << k;
        EXPECT_EQ(jumped[k].second, expected * 1000) << k;  // the clock stands still: 1 ms
    }
    EXPECT_EQ(search_progress(searcher).nodes, plain.back().first + JUMP);
}

// The console plays what the aborted search left: "st 1" with a clock that moves 250 ms per
// reading runs out at the fourth check, node 4096, where e2e4 is the choice (see above).
TEST_F(SearchClock, ConsolePlaysTheMoveOfTheAbortedSearch) {
    std::string out;
    {
        ScriptedClock clock(1000000, 250);
        out = proto::console_session("st 1\non\n");
    }
    EXPECT_NE(out.find("Opening book missing.\n"
                       "orza> orza> ply      nodes  score  pv\n"
                       "  1         21     48  d2d4\n"
                       "  2         84      0  d2d4 d7d5\n"
                       "  3        800     35  d2d4 d7d5 b1c3\n"
                       "Computer's move: e2e4\n"
                       "orza> "),
              std::string::npos)
        << out;
    EXPECT_EQ(pos.game_ply, 1);
}

// With the real clock, "st 1" ends the engine's search after about a second: the deadline is
// looked at every 1024 nodes, which takes about a millisecond. Measured in real time, so it
// runs alone.
TEST_F(SearchClockTiming, OneSecondBudgetAtTheConsole) {
    int64_t start = proto::now_ms();
    std::string out = proto::console_session("st 1\non\n");
    int64_t ms = proto::now_ms() - start;
    EXPECT_NE(out.find("Computer's move: "), std::string::npos) << out;
    EXPECT_GE(ms, 999);  // the clock's readings are whole milliseconds
    EXPECT_LT(ms, 1400) << out;
}

}  // namespace
