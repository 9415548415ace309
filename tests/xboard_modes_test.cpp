// SPDX-License-Identifier: MIT
// XBoard mode as GUIs use it: the time a move gets under a fixed time per move, "?" and the
// lines that take the move away while the engine thinks, and analysis. Input comes from memory, so every line is
// already waiting at the first clock check; a scripted clock that never advances keeps the outputs exact.
#include <gtest/gtest.h>

#include <string>

#include "frontend/session.h"
#include "frontend/xboard.h"
#include "position/board.h"
#include "search/search.h"
#include "support/engine_test.h"
#include "support/proto_helpers.h"
#include "support/test_position.h"

namespace {

using namespace orza;
using proto::run_loop;
using XBoardFixedTime = enginetest::EngineTest;
using XBoardMoveNow = enginetest::EngineTest;
using XBoardAnalysis = enginetest::EngineTest;
using XBoardInterruptions = enginetest::EngineTest;

// After "st n", "time t" gives the smaller of n seconds and t centiseconds less a twentieth
// (at least 50 ms), never below 0; "sd", "level" and a new "st" end or renew that.
TEST_F(XBoardFixedTime, TimeAfterStGivesTheMoveItsClockLessAMargin) {
    struct Case {
        const char* lines;
        int32_t depth, budget;
    };
    const Case cases[] = {
        {"st 1\ntime 100\n", TIMED_DEPTH_LIMIT, 950},     // 1000 - max(50, 50)
        {"st 3\ntime 300\n", TIMED_DEPTH_LIMIT, 2850},    // 3000 - 150
        {"st 2\ntime 10000\n", TIMED_DEPTH_LIMIT, 2000},  // the st budget is smaller
        {"st 1\ntime 60\n", TIMED_DEPTH_LIMIT, 550},      // the 50 ms floor of the margin
        {"st 1\ntime 3\n", TIMED_DEPTH_LIMIT, 0},         // never below 0
        {"st 1\ntime -500\n", TIMED_DEPTH_LIMIT, 0},
        {"st 1\ntime 100\ntime 80\n", TIMED_DEPTH_LIMIT, 750},  // every "time" again
        {"st 1\nsd 3\ntime 100\n", TIMED_DEPTH_LIMIT, 33},      // sd ends it: a thirtieth
        {"st 1\nlevel 40 5 0\ntime 3000\n", TIMED_DEPTH_LIMIT, 1000},
        {"level 40 5 0\nst 1\ntime 3000\n", TIMED_DEPTH_LIMIT, 1000},
        {"st 1\nst 5\ntime 10000\n", TIMED_DEPTH_LIMIT, 5000},  // the newest st counts
        {"st 1\nst x\ntime 10000\n", TIMED_DEPTH_LIMIT, 1000},  // an unreadable st changes nothing
        {"st 3000000\ntime 2147483647\n", TIMED_DEPTH_LIMIT, INT32_MAX},
        {"time 300\n", TIMED_DEPTH_LIMIT, 100},  // no st: a thirtieth
    };
    for (const Case& c : cases) {
        enginetest::reset_engine();
        EXPECT_EQ(run_loop(xboard_loop, c.lines), "\n") << c.lines;
        EXPECT_EQ(session.move_limits.depth, c.depth) << c.lines;
        EXPECT_EQ(session.move_limits.budget_ms.value_or(UNLIMITED_TIME_MS), c.budget) << c.lines;
    }
}

// "?" ends the search at the next clock check and the move found so far is played; the lines
// that take nothing away wait for the move and are then handled in order.
TEST_F(XBoardMoveNow, QuestionMarkMovesAtOnceAndOtherLinesWait) {
    enginetest::ScriptedClock clock(1000, 0);
    // Depth 3 ends after 800 nodes; the clock check at node 1024 finds "?", in depth 4.
    EXPECT_EQ(run_loop(xboard_loop, "new\nsd 9\npost\ngo\n?\nping 1\n"),
              "\n"
              "1 48 0 21 d2d4\n"
              "2 0 0 84 d2d4 d7d5\n"
              "3 35 0 800 d2d4 d7d5 b1c3\n"
              "move d2d4\n"
              "pong 1\n");
    // A search too short to reach a clock check reads nothing: the move, then the answers.
    // "hint" searches Black's reply to depth 3 (1214 nodes): at node 1024 it finds "quit",
    // which ends the program at once, without the hint and without answering "ping 3".
    enginetest::reset_engine();
    EXPECT_EQ(run_loop(xboard_loop, "new\nsd 3\ngo\nping 2\nhint\nping 3\nquit\nping 4\n"), "\nmove d2d4\npong 2\n");
    // "?" during a hint: the hint found so far.
    enginetest::reset_engine();
    EXPECT_EQ(run_loop(xboard_loop, "new\nsd 4\nhint\n?\nping 2\n"), "\nHint: d2d4\npong 2\n");
    // A "?" with no search running (Move Now crossing the engine's move) is ignored silently.
    enginetest::reset_engine();
    EXPECT_EQ(run_loop(xboard_loop, "?\nnew\nsd 2\ngo\n?\nping 5\n"), "\nmove d2d4\npong 5\n");
}

// The lines by which a GUI takes the move away (a new game, "force", the result, a set-up, a
// take-back, a change of side, the analysis) end the search at its next clock check without a
// move, the board as before the search; the lines that came before them are handled first, then
// they are, exactly as with no search running. "quit" ends the program with no move and no more
// answers. Every search here passes node 1024, where all the input is already waiting.
TEST_F(XBoardInterruptions, TakingTheMoveAwayEndsTheSearchWithoutAMove) {
    enginetest::ScriptedClock clock(1000, 0);
    const std::string white_thinks = "new\nsd 4\npost\ngo\nping 1\n";  // from the initial position
    const std::string black_thinks = "new\nsd 4\npost\ne2e4\nping 1\n";
    const std::string white_lines = "1 48 0 21 d2d4\n2 0 0 84 d2d4 d7d5\n3 35 0 800 d2d4 d7d5 b1c3\n";
    const std::string white_move = white_lines + "4 5 0 4219 e2e4 d7d5 f1b5 c8d7 b5d3\nmove e2e4\n";
    const std::string black_lines = "1 0 0 23 d7d5\n2 -35 0 116 d7d5 b1c3\n";
    struct Case {
        std::string lines, out;
        int32_t game_ply, side;  // afterwards
    };
    const Case cases[] = {
        // The engine would play White again after "new", but only after "go".
        {white_thinks + "new\nping 2\n", white_lines + "pong 1\npong 2\n", 0, WHITE},
        // After "force" and "result" the engine plays no side: e2e4 gets no reply.
        {white_thinks + "force\ne2e4\nping 2\n", white_lines + "pong 1\npong 2\n", 1, BLACK},
        {white_thinks + "result 1-0 {White resigns}\ne2e4\nping 2\n", white_lines + "pong 1\npong 2\n", 1, BLACK},
        // The engine still plays White, now in the set-up position: it mates, and then answers.
        {white_thinks + "setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\nping 2\n",
         white_lines + "pong 1\n1 535 0 21 d1d7\n2 9999 0 70 d1d8\nmove d1d8\n1-0 {White mates}\npong 2\n", 1, BLACK},
        // "edit" is no command here: its answer, and the engine, still to move, thinks anew;
        // "ping 2" comes during that search and waits for its move.
        {white_thinks + "edit\nping 2\n",
         white_lines + "pong 1\nError (unknown command): edit\n" + white_move + "pong 2\n", 1, BLACK},
        // A take-back: e2e4 goes, White is to move and the engine waits (it plays Black).
        {black_thinks + "undo\nping 2\n", black_lines + "pong 1\npong 2\n", 0, WHITE},
        // "remove" takes back both moves; the engine, playing White, thinks anew from the start.
        {"new\nforce\ne2e4\ne7e5\nsd 4\npost\ngo\nping 1\nremove\nping 2\n",
         "1 48 0 33 d2d4\n2 13 0 169 d2d4 g8f6\npong 1\n" + white_move + "pong 2\n", 1, BLACK},
        // A change of side: the engine plays the side not to move.
        {black_thinks + "white\nping 2\n", black_lines + "pong 1\npong 2\n", 1, WHITE},
        {black_thinks + "black\nping 2\n", black_lines + "pong 1\npong 2\n", 1, BLACK},
        // XBoard's pattern for a new game with the engine playing White.
        {black_thinks + "new\nblack\nwhite\ngo\nping 2\n", black_lines + "pong 1\n" + white_move + "pong 2\n", 1,
         BLACK},
        // The analysis starts on the board as it was before the search, under its own rules.
        {white_thinks + "analyze\n.\nexit\nping 2\n",
         white_lines + "pong 1\n" + white_lines + "stat01: 0 1024 4 19 20 d2d4\npong 2\n", 0, WHITE},
        {white_thinks + "quit\nping 2\n", white_lines, 0, WHITE},
        // A hint is taken away as the move is.
        {"new\nsd 4\nhint\nping 1\nnew\nping 2\n", "pong 1\npong 2\n", 0, WHITE},
        {"new\nsd 4\nhint\nquit\nping 2\n", "", 0, WHITE},
    };
    for (const Case& c : cases) {
        enginetest::reset_engine();
        EXPECT_EQ(run_loop(xboard_loop, c.lines), "\n" + c.out) << c.lines;
        EXPECT_EQ(pos.game_ply, c.game_ply) << c.lines;
        EXPECT_EQ(pos.side_to_move, c.side) << c.lines;
    }
}

TEST_F(XBoardAnalysis, FollowsMovesTakeBacksAndSetUpsUntilExit) {
    enginetest::ScriptedClock clock(1000, 0);
    // Each analysis search reads the waiting lines at its clock check at node 1024: "." is
    // answered there, a move or "undo" or "setboard" stops it and it starts again afterwards.
    // "hint" is no command of the analysis: it waits until "exit". The move e2e4 is not
    // announced and the engine plays no side afterwards.
    EXPECT_EQ(run_loop(xboard_loop,
                       "new\nanalyze\n.\nhint\ne2e4\nping 5\nundo\n"
                       "setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\n.\nexit\nping 6\n"),
              "\n"
              // The initial position.
              "1 48 0 21 d2d4\n"
              "2 0 0 84 d2d4 d7d5\n"
              "3 35 0 800 d2d4 d7d5 b1c3\n"
              "stat01: 0 1024 4 19 20 d2d4\n"
              // After e2e4, for Black.
              "1 0 0 23 d7d5\n"
              "2 -35 0 116 d7d5 b1c3\n"
              "pong 5\n"
              // After undo, the initial position again.
              "1 48 0 21 d2d4\n"
              "2 0 0 84 d2d4 d7d5\n"
              "3 35 0 800 d2d4 d7d5 b1c3\n"
              // The set-up position: a mate in one ends the search, the analysis waits.
              "1 535 0 21 d1d7\n"
              "2 9999 0 70 d1d8\n"
              "stat01: 0 70 2 0 20 g1h1\n"
              // After exit: the waiting "hint", then the rest.
              "Hint: d1d8\n"
              "pong 6\n");
}

TEST_F(XBoardAnalysis, PositionWithoutMovesOrRefusedSetUpWaitsWithoutSearching) {
    enginetest::ScriptedClock clock(1000, 0);
    // Stalemate: nothing is searched; "." still answers, with no nodes and no moves.
    EXPECT_EQ(run_loop(xboard_loop, "setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\nanalyze\n.\nexit\nping 1\n"),
              "\nstat01: 0 0 0 0 0 \npong 1\n");
    // After a refused set-up the analysis does not search the position XBoard does not show.
    enginetest::reset_engine();
    EXPECT_EQ(run_loop(xboard_loop, "setboard 8/8/8/8 w - - 0 1\nanalyze\ne2e4\n.\nexit\n"),
              "\ntellusererror Illegal position\nIllegal move: e2e4\nstat01: 0 0 0 20 20 \n");
}

// "quit" during an analysis, or the end of input, ends the program.
TEST_F(XBoardAnalysis, QuitOrEndOfInputEndsTheProgram) {
    enginetest::ScriptedClock clock(1000, 0);
    EXPECT_EQ(run_loop(xboard_loop, "analyze\nping 1\nquit\nping 2\n"),
              "\n1 48 0 21 d2d4\n2 0 0 84 d2d4 d7d5\n3 35 0 800 d2d4 d7d5 b1c3\npong 1\n");
    enginetest::reset_engine();
    EXPECT_EQ(run_loop(xboard_loop, "sd 1\nanalyze\n"),
              "\n1 48 0 21 d2d4\n2 0 0 84 d2d4 d7d5\n3 35 0 800 d2d4 d7d5 b1c3\n");
    EXPECT_EQ(session.move_limits.depth, 1) << "the analysis leaves the settings as they were";
}

}  // namespace

namespace {

using XBoardThinking = enginetest::EngineTest;

// A search stopped inside an iteration in which another move had already scored better shows
// that move's line last, in the thinking form, before the move: the line of the move played.
TEST_F(XBoardThinking, AStoppedIterationShowsTheLineOfTheMovePlayed) {
    // One millisecond a clock reading: "st 2" runs out at about node 2,040,000, in depth 7,
    // where e6e5 has already scored better than depth 6's d7d5.
    enginetest::ScriptedClock clock(1000, 1);
    const std::string out = run_loop(xboard_loop,
                                     "new\nforce\nsetboard rnbqkbnr/1p1p1ppp/p3p3/2p5/4P3/2N5/PPPPNPPP/R1BQKB1R w KQkq "
                                     "- 0 4\nh2h3\npost\nst 2\ngo\n");
    std::vector<std::string> lines = proto::split_lines(out);
    ASSERT_GE(lines.size(), 3u) << out;
    EXPECT_EQ(proto::mask_xboard_time(lines[lines.size() - 3]), "6 -57 <t> 502575 d7d5 e4d5 e6d5 d2d4 g8f6 c1e3")
        << out;
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 6), "7 -35 ") << out;
    EXPECT_NE(lines[lines.size() - 2].find(" e6e5 d2d3 b8c6 c1e3 g8f6 c3d5 d7d6"), std::string::npos) << out;
    EXPECT_EQ(lines.back(), "move e6e5") << out;
}

}  // namespace
