// SPDX-License-Identifier: MIT
// Hostile input: book files of every bad kind, search settings that cannot be read, input that
// ends anywhere (the engine program driven through pipes), and the faults fuzzing found.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "book/book.h"
#include "frontend/main.h"
#include "frontend/session.h"
#include "frontend/xboard.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "search/search.h"
#include "search/strength.h"
#include "support/engine_test.h"
#include "support/program.h"
#include "support/proto_helpers.h"
#include "support/rules_helpers.h"
#include "support/test_position.h"

namespace {

using namespace orza;
using enginetest::reset_engine;
using proto::after_banner;
using proto::now_ms;
using proto::run_engine;
using proto::RunResult;

using InputEnds = enginetest::EngineTest;
using InputEndsTiming = enginetest::EngineTest;
using SearchSettings = enginetest::EngineTest;
using HostileBook = enginetest::EngineTest;
using HostileBookTiming = enginetest::EngineTest;
using FuzzFound = enginetest::EngineTest;

// ---------------------------------------------------------------------------------------------
// The engine program through pipes.

// Cut points of a session: every line end, and inside every line its first character, the
// middle and the last character before the line end.
std::vector<size_t> cut_points(const std::string& text) {
    std::vector<size_t> cuts = {0};
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        for (size_t k : {start + 1, (start + end) / 2, end > start ? end - 1 : start, end + 1})
            if (k > cuts.back() && k <= text.size()) cuts.push_back(k);
        start = end + 1;
    }
    return cuts;
}

// The engine run in the working directory (no book.txt there) with UCI thinking times masked.
RunResult run_masked(const std::string& input) {
    RunResult run = run_engine(input);
    run.out = proto::mask_uci_times(run.out);
    return run;
}

// The input cut at every point ends the program with status 0, nothing on standard error, and
// nothing lost: what was printed up to the last whole line is all there, and it is what the whole
// session prints up to there.
void expect_every_cut_ends_cleanly(const std::string& session) {
    RunResult whole = run_masked(session);
    ASSERT_EQ(whole.status, 0) << session;
    std::string at_line_end;  // output of the input cut after the last whole line
    for (size_t k : cut_points(session)) {
        std::string input = session.substr(0, k);
        RunResult run = run_masked(input);
        ASSERT_EQ(run.status, 0) << "input cut after " << k << " bytes:\n" << input;
        EXPECT_EQ(run.err, "") << input;
        bool whole_lines = k == 0 || session[k - 1] == '\n';
        if (whole_lines) {
            at_line_end = run.out;
            EXPECT_EQ(whole.out.compare(0, run.out.size(), run.out), 0)
                << "cut after " << k << " bytes is no beginning of the whole session's output:\n"
                << run.out;
        }
        EXPECT_EQ(run.out.compare(0, at_line_end.size(), at_line_end), 0)
            << "cut after " << k << " bytes lost output:\n"
            << run.out;
    }
}

TEST_F(InputEnds, AnywhereInAConsoleSession) {
    expect_every_cut_ends_cleanly(
        "help\nsd 1\ne2e4 e7e5\nst\n  3\nsd\n2\nd\nundo\ng1f3\non\noff\nst x\nsd 1\nnew\nbye\n");
}

TEST_F(InputEnds, AnywhereInAnXBoardSession) {
    expect_every_cut_ends_cleanly(
        "xboard\nprotover 2\nping 3\nnew\nsd 1\nforce\ne2e4\ngo\nst 1\nsd 1\nhint\ntold x\n"
        "setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1\ne1g1\nundo\nquit\n");
}

TEST_F(InputEnds, AnywhereInAUciSession) {
    expect_every_cut_ends_cleanly(
        "uci\nisready\nsetoption name OwnBook value false\nposition startpos moves e2e4 e7e5\n"
        "go depth 2\nposition fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1\ngo depth 1\nquit\n");
}

// The prompt closed, then the answer to "uci".
const std::string UCI_REPLY =
    "orza> \nid name ORZA 1.81b\nid author Brinsett\noption name OwnBook type check default true\n"
    "option name UCI_AnalyseMode type check default false\noption name Ponder type check default false\n"
    "option name MultiPV type spin default 1 min 1 max 256\n"
    "option name UCI_LimitStrength type check default false\noption name UCI_Elo type spin default " +
    std::to_string(STRENGTH_ELO_DEFAULT) + " min " + std::to_string(STRENGTH_ELO_MIN) + " max " +
    std::to_string(STRENGTH_ELO_MAX) +
    "\noption name Hash type spin default 0 min 0 max 4096\noption name Threads type spin default 1 min 1 max 256\n"
    "option name Clear Hash type button\noption name Move Overhead type spin default 0 min 0 max 5000\nuciok\n";

// Right after the word that changes the mode, and with no line end at all.
TEST_F(InputEnds, RightAfterTheModeWord) {
    struct Case {
        const char* input;
        const char* tail;  // what the output ends with
    };
    const Case cases[] = {
        {"xboard", "orza> \n"},           {"xboard\n", "orza> \n"}, {"uci", UCI_REPLY.c_str()},
        {"uci\n", UCI_REPLY.c_str()},     {"st", "orza> orza> "},   {"st ", "orza> orza> "},
        {"sd\n", "orza> orza> "},         {"e2e4", "orza> orza> "}, {"xboard\nping 4", "orza> \npong 4\n"},
        {"xboard\nprotover", "done=1\n"},
    };
    for (const Case& c : cases) {
        RunResult run = run_engine(c.input);
        EXPECT_EQ(run.status, 0) << c.input;
        std::string tail = c.tail;
        ASSERT_GE(run.out.size(), tail.size()) << c.input;
        EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << c.input;
    }
}

// The end of input while a UCI search runs: a bounded search still answers; one that waits for
// "stop" ends the program without a bestmove line. Either way the program ends at once (measured
// in real time, so the test runs alone).
TEST_F(InputEndsTiming, DuringAUciSearch) {
    RunResult bounded = run_engine("uci\nposition startpos\ngo depth 3\n");
    EXPECT_EQ(bounded.status, 0);
    EXPECT_NE(bounded.out.find("info depth 3 "), std::string::npos);
    EXPECT_NE(bounded.out.find("\nbestmove "), std::string::npos);

    for (const char* go : {"go infinite\n", "go\n", "go infinite depth\n"}) {
        int64_t start = now_ms();
        RunResult run = run_engine(std::string("uci\nposition startpos\n") + go);
        EXPECT_EQ(run.status, 0) << go;
        EXPECT_LT(now_ms() - start, 5000) << go;
        EXPECT_EQ(run.out.find("bestmove"), std::string::npos) << go;
    }
}

// The pipe stays open while the search runs, then closes: an infinite search ends with the
// program, long before any depth limit would end it (within 10 s of real time, so the test runs
// alone).
TEST_F(InputEndsTiming, WhileAnInfiniteSearchWaitsForInput) {
    proto::EngineProcess engine;
    engine.send("uci\nposition startpos\ngo infinite\n");
    // Wait for the first iteration, so that the search is surely running.
    ASSERT_TRUE(engine.wait_for("info depth 1 ", 10000));
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(10000), 0) << "the search went on after the end of input";
}

// ---------------------------------------------------------------------------------------------
// Search settings whose number cannot be read change nothing.

TEST_F(SearchSettings, UnreadableNumbersChangeNeitherSetting) {
    struct Case {
        const char* input;   // console input
        int32_t depth;       // session.move_limits.depth after it
        int32_t budget;      // session.move_limits.budget_ms.value_or(UNLIMITED_TIME_MS) after it
        const char* output;  // console output after the banner and the book line
    };
    const Case cases[] = {
        {"st x\n", DEFAULT_DEPTH_LIMIT, UNLIMITED_TIME_MS, "orza> orza> Illegal move.\norza> "},
        {"sd x\n", DEFAULT_DEPTH_LIMIT, UNLIMITED_TIME_MS, "orza> orza> Illegal move.\norza> "},
        {"st 5 sd x\n", TIMED_DEPTH_LIMIT, 5000, "orza> orza> orza> Illegal move.\norza> "},
        {"sd 3 st -\n", 3, UNLIMITED_TIME_MS, "orza> orza> orza> Illegal move.\norza> "},
        {"st 5 sd 2\n", 2, UNLIMITED_TIME_MS, "orza> orza> orza> "},
        {"sd 2 st 5\n", TIMED_DEPTH_LIMIT, 5000, "orza> orza> orza> "},
        {"st 5 st\n", TIMED_DEPTH_LIMIT, 5000, "orza> orza> orza> "},
        {"st 99999999999\n", TIMED_DEPTH_LIMIT, INT32_MAX, "orza> orza> "},
        {"st -99999999999\n", TIMED_DEPTH_LIMIT, INT32_MIN, "orza> orza> "},
        {"st 2 xboard\nsd x\nst\ntime\ntime -\nst +\n", TIMED_DEPTH_LIMIT, 2000, "orza> orza> \n"},
        {"xboard\nsd 3\nst x\ntime -\nsd\n", 3, UNLIMITED_TIME_MS, "orza> \n"},
        {"xboard\ntime 30000\nsd 1x\n", 1, UNLIMITED_TIME_MS, "orza> \n"},
    };
    for (const Case& c : cases) {
        reset_engine();
        std::string out = after_banner(proto::console_session(c.input));
        EXPECT_EQ(out, std::string("Opening book missing.\n") + c.output) << c.input;
        EXPECT_EQ(session.move_limits.depth, c.depth) << c.input;
        EXPECT_EQ(session.move_limits.budget_ms.value_or(UNLIMITED_TIME_MS), c.budget) << c.input;
    }
}

// The most negative budget has run out like any other negative one: the search stops at its
// first clock check (node 1024) instead of a deadline 2^31 ms ahead.
TEST_F(SearchSettings, MostNegativeBudgetStopsAtTheFirstClockCheck) {
    SearchLimits limits;
    limits.depth = TIMED_DEPTH_LIMIT;
    limits.book = false;
    limits.poll = [] { return searcher.node_count >= (1 << 20); };  // a failure ends too, if much later
    for (int32_t budget : {INT32_MIN, INT32_MIN + 1, -1, 0}) {
        reset_board(pos);
        generate_moves(pos);
        limits.budget_ms = budget;
        const SearchResult result = run_search(searcher, pos, &session.book, limits, nullptr);
        EXPECT_EQ(result.nodes, 1024) << budget;
        EXPECT_FALSE(result.completed) << budget;
        EXPECT_NE(result.move, NO_MOVE) << budget;  // depth 3 (800 nodes) had finished
        EXPECT_EQ(result.depth, 3) << budget;
    }
}

// ---------------------------------------------------------------------------------------------
// Hostile book files.

struct BookProbe {
    std::string load_output;  // what book_load printed
    bool open = false;
    std::vector<std::string> picks;  // the book's answers, "-1" for none, seeds 0 to 7
};

// Loads book.txt as it stands in the working directory and asks it in the position after
// moves (coordinate texts played from the initial position).
BookProbe probe_book(const std::vector<const char*>& moves = {}) {
    reset_engine();
    BookProbe p;
    p.load_output = proto::capture_stdout([] { book_load(session.book); });
    p.open = session.book.stream != nullptr;
    for (const char* m : moves) {
        bool played = rules::play(m);
        EXPECT_TRUE(played) << m;
        if (!played) break;
    }
    for (uint32_t seed = 0; seed < 8; seed++) {
        session.book.random.seed(seed);
        int32_t m = book_pick_move(session.book, pos);
        p.picks.push_back(m == -1 ? "-1" : move_to_text(Move(m)));
    }
    book_unload(session.book);
    return p;
}

std::vector<std::string> all(const char* text) { return std::vector<std::string>(8, text); }

TEST_F(HostileBook, MissingEmptyOrADirectory) {
    BookProbe missing = probe_book();
    EXPECT_EQ(missing.load_output, "Opening book missing.\n");
    EXPECT_FALSE(missing.open);
    EXPECT_EQ(missing.picks, all("-1"));

    write_file("book.txt", "");
    BookProbe empty = probe_book();
    EXPECT_EQ(empty.load_output, "");
    EXPECT_TRUE(empty.open);
    EXPECT_EQ(empty.picks, all("-1"));
    std::filesystem::remove(work_dir() + "/book.txt");

    std::filesystem::create_directory(work_dir() + "/book.txt");
    BookProbe directory = probe_book();
    EXPECT_EQ(directory.load_output, "Opening book missing.\n");
    EXPECT_FALSE(directory.open);
    EXPECT_EQ(directory.picks, all("-1"));
}

// Only a regular file (or a link to one) is a book; anything else is missing at once. The FIFO
// is held open for reading and writing here, so that an engine that did open it would neither
// block nor find a line, and the test fails instead of hanging; nothing is ever read from a
// device.
TEST_F(HostileBook, NotARegularFile) {
    auto load = [] {
        enginetest::reset_engine();
        std::string out = proto::capture_stdout([] { book_load(session.book); });
        bool open = session.book.stream != nullptr;
        book_unload(session.book);
        return std::make_pair(out, open);
    };
    const std::string book = work_dir() + "/book.txt";
    const std::pair<std::string, bool> missing("Opening book missing.\n", false);

    ASSERT_EQ(mkfifo(book.c_str(), 0600), 0);
    int holder = open(book.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(load(), missing) << "FIFO";
    close(holder);
    std::filesystem::remove(book);

    for (const char* device : {"/dev/zero", "/dev/null"}) {
        std::filesystem::create_symlink(device, book);
        EXPECT_EQ(load(), missing) << device;
        std::filesystem::remove(book);
    }

    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", book.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(load(), missing) << "socket";
    close(s);
    std::filesystem::remove(book);

    std::filesystem::create_symlink("nowhere.txt", book);
    EXPECT_EQ(load(), missing) << "dangling link";
    write_file("nowhere.txt", "d2d4\n");
    EXPECT_EQ(probe_book().picks, all("d2d4")) << "link to a regular file";
}

// Mode 000: missing for an ordinary user; root reads it anyway, and then it is a book.
TEST_F(HostileBook, Unreadable) {
    write_file("book.txt", "d2d4\n");
    ASSERT_EQ(chmod((work_dir() + "/book.txt").c_str(), 0), 0);
    std::FILE* f = std::fopen("book.txt", "r");
    bool readable = f != nullptr;
    if (f) std::fclose(f);
    BookProbe p = probe_book();
    if (readable) {
        EXPECT_EQ(p.load_output, "");
        EXPECT_EQ(p.picks, all("d2d4"));
    } else {
        EXPECT_EQ(p.load_output, "Opening book missing.\n");
        EXPECT_EQ(p.picks, all("-1"));
    }
}

TEST_F(HostileBook, BinaryAndNulBytes) {
    std::string junk;
    for (int c = 0; c < 256; c++) junk += char(c);
    // A NUL ends a line's text: "d2d4" then NUL offers d2d4; a line that starts with NUL is empty.
    std::string text = junk + "\n" + std::string("\0e2e4\n", 6) + std::string("d2d4\0e2e4\n", 10) +
                       "\xff\xfe"
                       "e2e4\n\x80\n" +
                       junk + junk + "\r\n";
    write_file("book.txt", text);
    EXPECT_EQ(probe_book().picks, all("d2d4"));
    EXPECT_EQ(probe_book({"d2d4"}).picks, all("-1"));

    write_file("book.txt", junk);
    EXPECT_EQ(probe_book().picks, all("-1"));
}

// Read in quadratic time, the line would take seconds (measured in real time, so the test runs
// alone).
TEST_F(HostileBookTiming, OneLineOfAMegabyte) {
    std::string line = "e2e4 e7e5 ";
    while (line.size() < (1u << 20)) line += "g1f3 ";
    write_file("book.txt", "d2d4 d7d5\n" + line + "\nc2c4\n");
    int64_t start = now_ms();
    BookProbe first = probe_book();
    for (const std::string& m : first.picks) EXPECT_TRUE(m == "e2e4" || m == "d2d4" || m == "c2c4") << m;
    EXPECT_EQ(probe_book({"e2e4", "e7e5"}).picks, all("g1f3"));
    EXPECT_EQ(probe_book({"e2e4", "e7e5", "g1f3", "b8c6"}).picks, all("-1"));
    EXPECT_LT(now_ms() - start, 5000);

    write_file("book.txt", std::string(1u << 20, 'x') + "\nd2d4\n" + std::string(1u << 20, 'e'));
    EXPECT_EQ(probe_book().picks, all("d2d4"));
}

// Lines whose next move the position does not allow add nothing: not a move of the list (e2e5,
// a pawn two squares from the third rank), not a legal one (castling through pieces or out of
// check, a pinned piece), or no move at all.
TEST_F(HostileBook, MovesThatAreNotLegal) {
    write_file("book.txt",
               "e1g1\ne1c1\ne2e5\ne3e5\ne9e4\nxxxx\n\n"
               "e2e4 e8g8\ne2e4 e1g1\n"
               "e2e4 e7e5 d1h5 f7f6 h5e8\n"
               "e2e4 d7d6 f1b5 c7c6 b5c6 e8d7\n"
               "e2e4 f7f6 d1h5 e8g8\n"
               "e2e4 f7f6 d1h5 g7g6 h5g6 h7g6\n");
    EXPECT_EQ(probe_book().picks, all("e2e4"));
    EXPECT_EQ(probe_book({"e2e4"}).picks.size(), 8u);
    for (const std::string& m : probe_book({"e2e4"}).picks) EXPECT_TRUE(m == "e7e5" || m == "d7d6" || m == "f7f6") << m;
    // A pawn move that opens the queen's line to its own king; castling out of check.
    EXPECT_EQ(probe_book({"e2e4", "e7e5", "d1h5"}).picks, all("-1"));
    EXPECT_EQ(probe_book({"e2e4", "f7f6", "d1h5"}).picks, all("g7g6"));
    EXPECT_EQ(probe_book({"e2e4", "d7d6", "f1b5", "c7c6"}).picks, all("b5c6"));
    // The king is in check from c6: e8d7 is in the list but illegal, and nothing else is offered.
    EXPECT_EQ(probe_book({"e2e4", "d7d6", "f1b5", "c7c6", "b5c6"}).picks, all("-1"));
}

// The engine plays a book whose only move is illegal by searching instead; it once offered the
// same illegal move again and again and never came back.
TEST_F(HostileBook, OnlyIllegalMovesLeaveItToTheSearch) {
    write_file("book.txt", "e1g1\ne1c1\n");
    RunResult run = run_engine("sd 1\non\nbye\n", 10000);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(after_banner(run.out),
              "orza> orza> ply      nodes  score  pv\n  1         21     48  d2d4\n"
              "Computer's move: d2d4\norza> Share and enjoy!\n");
}

// A book of 100,000 lines: every answer comes within a second, in the console program too
// (measured in real time, so the test runs alone).
TEST_F(HostileBookTiming, HundredThousandLinesAnswerWithinASecond) {
    const char* openings[] = {
        "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7", "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6",
        "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 e8g8", "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6 g1f3 e8g8",
        "c2c4 e7e5 b1c3 g8f6 g1f3 b8c6 g2g3 d7d5 c4d5 f6d5"};
    std::string text;
    for (int i = 0; i < 100000; i++) text += std::string(openings[i % 5]) + "\n";
    write_file("book.txt", text);
    book_load(session.book);
    ASSERT_NE(session.book.stream, nullptr);
    int64_t slowest = 0;
    for (int ply = 0; ply < 10; ply++) {
        int64_t start = now_ms();
        int32_t m = book_pick_move(session.book, pos);
        slowest = std::max(slowest, now_ms() - start);
        ASSERT_NE(m, -1) << "ply " << ply;
        ASSERT_TRUE(make_move(pos, Move(m)));
        pos.search_ply = 0;
        generate_moves(pos);
    }
    EXPECT_EQ(book_pick_move(session.book, pos), -1);  // every line ends after ten moves
    book_unload(session.book);
    EXPECT_LT(slowest, 1000);

    // Ten book moves by the engine program, each side in turn, then a searched one.
    std::string session = "sd 1\n";
    for (int i = 0; i < 11; i++) session += "on\noff\n";
    int64_t start = now_ms();
    RunResult run = run_engine(session + "bye\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_LT(now_ms() - start, 11000);
    size_t moves = 0;
    for (size_t at = 0; (at = run.out.find("Computer's move: ", at)) != std::string::npos; at++) moves++;
    EXPECT_EQ(moves, 11u);
    EXPECT_EQ(run.out.find("ply      nodes"), run.out.rfind("ply      nodes"));  // one search only
}

// ---------------------------------------------------------------------------------------------
// Faults that fuzzing found.

// After a search (here "hint") the root list is reordered; a promotion typed then is still the
// piece it names.
TEST_F(FuzzFound, PromotionNamedAfterASearch) {
    for (const char* piece : {"n", "b", "r", "q", "N", "B", "R", "Q", "", "x"}) {
        reset_engine();
        std::string line = std::string("e7e8") + piece;
        std::string out =
            proto::run_loop(xboard_loop, "setboard 1k6/4P3/8/8/8/8/8/K7 w - - 0 1\nsd 2\nhint\n" + line + "\n");
        EXPECT_EQ(out, "\nHint: e7e8q\n") << line;
        char c = piece[0] ? char(std::tolower(piece[0])) : 'q';
        int32_t expected = c == 'n' ? P_KNIGHT : c == 'b' ? P_BISHOP : c == 'r' ? P_ROOK : P_QUEEN;
        EXPECT_EQ(pos.board_color[4], WHITE) << line;
        EXPECT_EQ(pos.board_piece[4], expected) << line;
    }
}

// "white" and "black" that hand the move to the other side: no en-passant capture of a pawn that
// is not there, no undo of a move into the other colour, and no side left in check to be taken.
TEST_F(FuzzFound, SideChangesInXBoard) {
    struct Case {
        const char* lines;
        const char* output;
        const char* fen;  // the position afterwards, as setboard would give it
    };
    const Case cases[] = {
        // e2e4 leaves e3 as en-passant square; with White to move d2 must not take on e3.
        {"force\ne2e4\nwhite\nd2e3\n", "\nIllegal move: d2e3\n",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1"},
        // The record stays at the change: undo gives e2e4 back to White, and White's d2d4 after
        // it is taken back to White too.
        {"force\ne2e4\nwhite\nforce\nundo\nremove\nd2d4\nundo\n", "\n",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        // Black is in check: handing the move to White would let it take the king.
        {"force\ne2e4\nf7f6\nd1h5\nwhite\ngo\nh5e8\n", "\ntellusererror Illegal position\nIllegal move: h5e8\n",
         "rnbqkbnr/ppppp1pp/5p2/7Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 0 1"},
        // The same side again changes nothing: the move stays in the record.
        {"force\ne2e4\nblack\nforce\nundo\n", "\n", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    };
    for (const Case& c : cases) {
        reset_engine();
        EXPECT_EQ(proto::run_loop(xboard_loop, c.lines), c.output) << c.lines;
        EXPECT_EQ(pos.position_key, key_from_scratch(pos)) << c.lines;
        const rules::Snapshot played = rules::snapshot();
        ASSERT_TRUE(set_position_from_fen(pos, c.fen)) << c.fen;
        // The position compared: the placement, the side to move and the en-passant target;
        // the rights, the clock and the record are the game's, not the FEN's.
        rules::Snapshot from_fen = rules::snapshot();
        from_fen.castle_rights = played.castle_rights;
        from_fen.halfmove_clock = played.halfmove_clock;
        from_fen.game_ply = played.game_ply;
        from_fen.record = played.record;
        EXPECT_EQ(rules::differences(from_fen, played), "") << c.lines;
    }
}

}  // namespace
