// SPDX-License-Identifier: MIT
// The engine program driven through pipes as XBoard and UCI clients drive it, with real time:
// the time a move takes under XBoard's clocks, "?", analysis, and UCI pondering. These tests
// measure answer times, so they run alone (their suite names contain "Timing").
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/engine_test.h"
#include "support/program.h"

namespace {

using XBoardTiming = enginetest::EngineTest;
using UciPonderTiming = enginetest::EngineTest;
using proto::now_ms;

bool any_begins_with(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

// Every line that comes within ms.
std::vector<std::string> lines_within(proto::EngineProcess& engine, int ms) {
    std::vector<std::string> lines;
    int64_t end = now_ms() + ms;
    std::string line;
    for (int64_t left; (left = end - now_ms()) > 0;)
        if (engine.read_line(line, int(left))) lines.push_back(line);
    return lines;
}

// The engine in XBoard mode after "new", with its start-up lines read.
void start_xboard(proto::EngineProcess& engine) {
    engine.send("xboard\nprotover 2\n");
    ASSERT_TRUE(engine.wait_for("feature ", 2000));
}

// Milliseconds from sending go_lines to the engine's "move" line.
int64_t think_time(proto::EngineProcess& engine, const std::string& go_lines) {
    int64_t start = now_ms();
    engine.send(go_lines);
    if (!engine.wait_for("move ", 10000)) return -1;
    return now_ms() - start;
}

TEST_F(XBoardTiming, FixedTimePerMoveAndClassicalClock) {
    proto::EngineProcess engine(work_dir());
    start_xboard(engine);
    struct Case {
        const char* lines;
        int64_t low, high;
    };
    const Case cases[] = {
        {"new\nst 1\ntime 100\notim 100\ngo\n", 700, 1000},
        {"new\nst 3\ntime 300\notim 300\ngo\n", 2400, 3000},
        {"new\nlevel 40 5 0\ntime 3000\notim 3000\ngo\n", 800, 1200},  // a thirtieth of 30 s
    };
    for (const Case& c : cases) {
        int64_t ms = think_time(engine, c.lines);
        EXPECT_GE(ms, c.low) << c.lines;
        EXPECT_LE(ms, c.high) << c.lines;
        engine.send("force\n");
    }
    engine.send("quit\n");
    EXPECT_EQ(engine.wait_exit(2000), 0);
}

TEST_F(XBoardTiming, MoveNowEndsALongSearchAtOnce) {
    proto::EngineProcess engine(work_dir());
    start_xboard(engine);
    engine.send("new\nst 30\ngo\n");
    std::vector<std::string> seen = lines_within(engine, 500);
    EXPECT_FALSE(any_begins_with(seen, "move ")) << "moved before ?";
    int64_t start = now_ms();
    engine.send("?\n");
    ASSERT_TRUE(engine.wait_for("move ", 2000));
    EXPECT_LE(now_ms() - start, 300);
    // The engine goes on answering.
    engine.send("ping 3\n");
    EXPECT_TRUE(engine.wait_for("pong 3", 1000));
    engine.send("quit\n");
    EXPECT_EQ(engine.wait_exit(2000), 0);
}

// A thinking line "depth score time nodes pv...": the first move of its line.
std::string first_move(const std::string& line) {
    size_t at = 0;
    for (int field = 0; field < 4 && at != std::string::npos; field++) at = line.find(' ', at + 1);
    return at == std::string::npos ? "" : line.substr(at + 1, 4);
}

// The last thinking line among lines, or "".
std::string last_thinking(const std::vector<std::string>& lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (!it->empty() && (*it)[0] >= '1' && (*it)[0] <= '9') return *it;
    return "";
}

// "new", "force" and "quit" sent two seconds into a long search (120 s a move, the position a
// GUI analyses) take effect at once: no move comes, and the next answer follows within 100 ms.
TEST_F(XBoardTiming, NewForceOrQuitEndALongSearchWithoutAMove) {
    const char* setup =
        "new\nforce\nsetboard rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2\n"
        "st 120000\npost\ngo\n";
    for (const char* interrupt : {"new\n", "force\n", "quit\n"}) {
        proto::EngineProcess engine(work_dir());
        start_xboard(engine);
        engine.send(setup);
        std::vector<std::string> seen = lines_within(engine, 2000);
        EXPECT_NE(last_thinking(seen), "") << "no thinking lines";
        int64_t start = now_ms();
        if (std::string(interrupt) == "quit\n") {
            engine.send(interrupt);
            EXPECT_EQ(engine.wait_exit(2000), 0);
            int64_t ms = now_ms() - start;
            EXPECT_LE(ms, 100);
            std::printf("quit during the search: the program ended after %lld ms\n", static_cast<long long>(ms));
            continue;
        }
        engine.send(std::string(interrupt) + "ping 11\n");
        seen.clear();
        ASSERT_TRUE(engine.wait_for("pong 11", 2000, &seen)) << interrupt;
        int64_t ms = now_ms() - start;
        EXPECT_LE(ms, 100) << interrupt;
        std::printf("%.*s during the search: answered after %lld ms\n", int(std::strlen(interrupt) - 1), interrupt,
                    static_cast<long long>(ms));
        EXPECT_FALSE(any_begins_with(seen, "move ")) << interrupt;
        // Nothing of the old search comes afterwards.
        EXPECT_TRUE(lines_within(engine, 300).empty()) << interrupt;
        engine.send("quit\n");
        EXPECT_EQ(engine.wait_exit(2000), 0);
    }
}

TEST_F(XBoardTiming, AnalysisFollowsTheBoardUntilExit) {
    proto::EngineProcess engine(work_dir());
    start_xboard(engine);
    engine.send("new\nforce\nanalyze\n");
    std::vector<std::string> seen = lines_within(engine, 300);
    std::string line = last_thinking(seen);
    ASSERT_NE(line, "") << "no thinking lines";
    EXPECT_EQ(first_move(line)[1], '2') << "a White move first: " << line;

    // "." and "ping" are answered at once while the analysis runs.
    int64_t start = now_ms();
    engine.send(".\n");
    ASSERT_TRUE(engine.wait_for("stat01: ", 1000));
    engine.send("ping 7\n");
    ASSERT_TRUE(engine.wait_for("pong 7", 1000));
    EXPECT_LE(now_ms() - start, 100);

    // A move: the lines are Black's now.
    engine.send("e2e4\n");
    seen = lines_within(engine, 300);
    line = last_thinking(seen);
    EXPECT_EQ(first_move(line)[1], '7') << "a Black move first: " << line;
    // undo: White's again.
    engine.send("undo\n");
    line = last_thinking(lines_within(engine, 300));
    EXPECT_EQ(first_move(line)[1], '2') << line;
    // A set-up position: the mate is found.
    engine.send("setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\n");
    seen = lines_within(engine, 300);
    EXPECT_TRUE(any_begins_with(seen, "2 9999 ")) << last_thinking(seen);
    // PyChess moves its analysis on with no "exit": the repeated "analyze" restarts it, Black's
    // lines now, and the one "exit" below still ends it.
    engine.send("force\nsetboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\npost\nanalyze\n");
    line = last_thinking(lines_within(engine, 300));
    EXPECT_EQ(first_move(line)[1], '7') << "a Black move first: " << line;

    // After exit nothing more comes, and the next move of the game is taken as ever.
    engine.send("new\nexit\n");
    lines_within(engine, 100);
    EXPECT_TRUE(lines_within(engine, 500).empty()) << "output after exit";
    engine.send("e2e4\nping 8\n");
    seen = lines_within(engine, 300);
    ASSERT_EQ(seen, std::vector<std::string>{"pong 8"});
    engine.send("quit\n");
    EXPECT_EQ(engine.wait_exit(2000), 0);
}

// The engine in UCI mode, with its identification read.
void start_uci(proto::EngineProcess& engine) {
    engine.send("uci\nposition startpos\n");
    ASSERT_TRUE(engine.wait_for("uciok", 2000));
}

// "go ponder" answers only after "ponderhit" or "stop"; after "ponderhit" it is the search of
// its clock fields (60000 / 30 = 2000 ms), counted from the ponderhit.
TEST_F(UciPonderTiming, PonderhitStartsTheBudget) {
    proto::EngineProcess engine(work_dir());
    start_uci(engine);
    engine.send("go ponder wtime 60000 btime 60000\n");
    std::vector<std::string> seen = lines_within(engine, 2500);
    EXPECT_FALSE(any_begins_with(seen, "bestmove")) << "answered while pondering";
    int64_t start = now_ms();
    engine.send("ponderhit\n");
    ASSERT_TRUE(engine.wait_for("bestmove ", 5000));
    int64_t elapsed = now_ms() - start;
    EXPECT_GE(elapsed, 1900);
    EXPECT_LE(elapsed, 2150);
    engine.send("quit\n");
    EXPECT_EQ(engine.wait_exit(2000), 0);
}

TEST_F(UciPonderTiming, StopWhilePonderingAnswersAtOnce) {
    proto::EngineProcess engine(work_dir());
    start_uci(engine);
    engine.send("go ponder movetime 100\n");
    std::vector<std::string> seen = lines_within(engine, 400);
    EXPECT_FALSE(any_begins_with(seen, "bestmove")) << "the movetime ran while pondering";
    int64_t start = now_ms();
    engine.send("stop\n");
    ASSERT_TRUE(engine.wait_for("bestmove ", 1000));
    EXPECT_LE(now_ms() - start, 50);
    // A search that ends by itself while pondering (a mate in one) still waits for ponderhit.
    engine.send("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\ngo ponder depth 5\n");
    seen = lines_within(engine, 300);
    EXPECT_TRUE(any_begins_with(seen, "info depth 2 score mate 1 "));
    EXPECT_FALSE(any_begins_with(seen, "bestmove"));
    engine.send("ponderhit\n");
    std::string line;
    ASSERT_TRUE(engine.read_line(line, 500));
    EXPECT_EQ(line, "bestmove d1d8");
    engine.send("quit\n");
    EXPECT_EQ(engine.wait_exit(2000), 0);
}

}  // namespace
