// SPDX-License-Identifier: MIT
// UCI mode: the search against the console's, and the answers while a search runs, measured on
// the engine program driven through pipes. (The "go" limits: time_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/input.h"
#include "frontend/uci.h"
#include "position/board.h"
#include "search/search.h"
#include "support/engine_test.h"
#include "support/program.h"
#include "support/proto_helpers.h"

namespace {

using namespace orza;
using enginetest::reset_engine;

using UciSearch = enginetest::EngineTest;
using UciTiming = enginetest::EngineTest;

TEST_F(UciSearch, SameAsTheConsoleSearchAtTheSameDepth) {
    std::string console = proto::console_session("sd 4\ne2e4\ne7e5\non\n");  // no book here
    reset_engine();
    std::string uci = proto::run_loop(uci_loop, "position startpos moves e2e4 e7e5\ngo depth 4\n");

    const std::vector<std::string> expected = {"1 48 33 d2d4", "2 13 169 d2d4 g8f6", "3 35 2394 d2d4 d7d5 g1f3",
                                               "4 13 10181 d2d4 e5d4 d1d4 g8f6"};
    EXPECT_EQ(proto::console_progress(console), expected) << console;
    EXPECT_EQ(proto::uci_progress(uci), expected) << uci;
    EXPECT_NE(console.find("\nComputer's move: d2d4\n"), std::string::npos) << console;
    EXPECT_NE(uci.find("\nbestmove d2d4 ponder e5d4\n"), std::string::npos) << uci;
}

// "ponderhit" read at the first clock check (node 1024, in depth 4: depth 3 ends at node 800)
// gives the running search the depth of its "go": one it has passed stops it there with the
// move found so far; a deeper one lets it go on to that depth and answer.
TEST_F(UciSearch, PonderhitGivesTheRunningSearchItsDepth) {
    const struct {
        const char* go;
        int32_t last_depth;
        const char* bestmove;
    } cases[] = {{"go ponder depth 2", 3, "d2d4 ponder d7d5"}, {"go ponder depth 5", 5, "e2e4 ponder e7e5"}};
    for (const auto& c : cases) {
        reset_engine();
        std::string out = proto::run_loop(uci_loop, std::string("position startpos\n") + c.go + "\nponderhit\n");
        const std::vector<std::string> lines = proto::uci_progress(out);
        ASSERT_FALSE(lines.empty()) << out;
        EXPECT_EQ(lines.back().substr(0, 2), std::to_string(c.last_depth) + " ") << c.go << "\n" << out;
        EXPECT_NE(out.find(std::string("\nbestmove ") + c.bestmove + "\n"), std::string::npos) << c.go << "\n" << out;
    }
}

// One line at a time, as the web page's worker drives the engine: no input stream (an empty one),
// each "go" searching to its end inside the call, and nothing handled once "quit" was.
TEST_F(UciSearch, OneLineAtATime) {
    static std::vector<bool> alive;
    alive.clear();
    std::string out = proto::capture_stdout([] {
        input_from_memory("", 0);
        uci_begin();
        for (const char* line : {"position startpos moves e2e4 e7e5", "go depth 4", "isready", "quit", "isready"})
            alive.push_back(uci_handle_line(line));
    });
    const std::vector<std::string> expected = {"1 48 33 d2d4", "2 13 169 d2d4 g8f6", "3 35 2394 d2d4 d7d5 g1f3",
                                               "4 13 10181 d2d4 e5d4 d1d4 g8f6"};
    EXPECT_EQ(proto::uci_progress(out), expected) << out;
    EXPECT_NE(out.find("\nbestmove d2d4 ponder e5d4\nreadyok\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("readyok"), out.rfind("readyok")) << out;
    EXPECT_EQ(alive, (std::vector<bool>{true, true, true, false, false}));
}

// A "position" whose moves fill the record up to its last free slot is taken; one move more is
// refused as the record's and leaves no position to search.
TEST_F(UciSearch, FullGameRecordRefusesThePosition) {
    const char* shuffle[] = {"g1f3 ", "g8f6 ", "f3g1 ", "f6g8 "};
    std::string line = "position startpos moves";
    for (int32_t i = 0; i < GAME_RECORD_CAPACITY - 1; i++) line += std::string(" ") + shuffle[i % 4];
    std::string out = proto::run_loop(uci_loop, line + "\nisready\n" + line + " f6g8\ngo depth 1\n");
    EXPECT_EQ(out.substr(out.find("uciok\n") + 6),
              "readyok\n"
              "info string Game record full: f6g8\n"
              "info string No position: the last position command was refused\n"
              "bestmove 0000\n");
}

// The engine program in UCI mode in the test's working directory, with a position set up and its
// start-up answered.
struct UciProgram {
    proto::EngineProcess engine;

    explicit UciProgram(const std::string& position) {
        engine.send("uci\n" + position + "\nisready\n");
        EXPECT_TRUE(engine.wait_for("readyok", 5000));
    }
    // The lines that come within ms milliseconds.
    std::vector<std::string> lines_within(int ms) {
        std::vector<std::string> lines;
        int64_t end = proto::now_ms() + ms;
        std::string line;
        for (int64_t left; (left = end - proto::now_ms()) > 0 && engine.read_line(line, int(left));)
            lines.push_back(line);
        return lines;
    }
};

bool any_begins_with(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

// A time limit answers within its budget, also beside a depth it cannot reach in time (limits
// combine: the first reached ends the search); a node limit beside such a depth too.
TEST_F(UciTiming, TimeAndNodeLimitsAnswerWithinTheirBudget) {
    const struct {
        const char* go;
        int64_t low, high;
    } cases[] = {
        {"go movetime 200", 199, 300},
        {"go movetime 200 depth 30", 199, 300},
        {"go wtime 1000 btime 1000 depth 30", 33, 133},  // a thirtieth of the clock
        {"go nodes 50000 depth 30", 0, 1000},
    };
    UciProgram p("position startpos");
    for (const auto& c : cases) {
        int64_t start = proto::now_ms();
        p.engine.send(std::string(c.go) + "\n");
        ASSERT_TRUE(p.engine.wait_for("bestmove ", 5000)) << c.go;
        int64_t elapsed = proto::now_ms() - start;
        EXPECT_GE(elapsed, c.low) << c.go;
        EXPECT_LE(elapsed, c.high) << c.go;
    }
    p.engine.send("quit\n");
    EXPECT_EQ(p.engine.wait_exit(2000), 0);
}

TEST_F(UciTiming, IsreadyAndStopAreAnsweredAtOnceDuringASearch) {
    UciProgram p("position startpos");
    p.engine.send("go infinite\n");
    std::vector<std::string> seen = p.lines_within(300);
    EXPECT_FALSE(any_begins_with(seen, "bestmove")) << "answered before stop";

    int64_t start = proto::now_ms();
    p.engine.send("isready\n");
    ASSERT_TRUE(p.engine.wait_for("readyok", 1000, &seen));
    EXPECT_LE(proto::now_ms() - start, 50);

    start = proto::now_ms();
    p.engine.send("stop\n");
    ASSERT_TRUE(p.engine.wait_for("bestmove ", 1000, &seen));
    EXPECT_LE(proto::now_ms() - start, 50);
    EXPECT_FALSE(any_begins_with(seen, "bestmove 0000"));

    p.engine.send("quit\n");
    EXPECT_EQ(p.engine.wait_exit(2000), 0);
}

// A mate in one ends the search at depth 2; under "infinite" the answer still waits for "stop".
TEST_F(UciTiming, InfiniteAnswersOnlyAfterStopEvenWhenTheSearchHasEnded) {
    UciProgram p("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    p.engine.send("go infinite\n");
    std::vector<std::string> seen = p.lines_within(300);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().rfind("info depth 2 score mate 1 ", 0), 0u) << seen.back();
    EXPECT_FALSE(any_begins_with(seen, "bestmove"));

    int64_t start = proto::now_ms();
    p.engine.send("isready\n");
    ASSERT_TRUE(p.engine.wait_for("readyok", 1000));
    EXPECT_LE(proto::now_ms() - start, 50);
    start = proto::now_ms();
    p.engine.send("stop\n");
    std::string line;
    ASSERT_TRUE(p.engine.read_line(line, 1000));
    EXPECT_EQ(line, "bestmove d1d8");
    EXPECT_LE(proto::now_ms() - start, 50);
    p.engine.close_input();
    EXPECT_EQ(p.engine.wait_exit(2000), 0);
}

// "quit", or the end of input, during a search ends the program at once without an answer.
TEST_F(UciTiming, QuitOrEndOfInputDuringASearchEndsWithoutBestmove) {
    for (bool by_quit : {true, false}) {
        UciProgram p("position startpos");
        p.engine.send("go infinite\n");
        std::vector<std::string> seen = p.lines_within(200);
        int64_t start = proto::now_ms();
        if (by_quit)
            p.engine.send("quit\n");
        else
            p.engine.close_input();
        EXPECT_EQ(p.engine.wait_exit(1000), 0) << (by_quit ? "quit" : "end of input");
        EXPECT_LE(proto::now_ms() - start, 100);
        std::string line;
        while (p.engine.read_line(line, 100)) seen.push_back(line);
        EXPECT_FALSE(any_begins_with(seen, "bestmove")) << (by_quit ? "quit" : "end of input");
        EXPECT_TRUE(any_begins_with(seen, "info depth 3 ")) << "the search ran";
    }
}

}  // namespace
