// SPDX-License-Identifier: MIT
// XBoard mode driven at unit level: lines fed through the input buffer, state read afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/session.h"
#include "frontend/uci.h"
#include "frontend/xboard.h"
#include "position/board.h"
#include "position/keys.h"
#include "position/perft.h"
#include "search/search.h"
#include "support/engine_test.h"
#include "support/proto_helpers.h"
#include "support/rules_helpers.h"
#include "support/test_position.h"

namespace {

using namespace orza;
using enginetest::reset_engine;
using proto::run_loop;

using XBoardSettings = enginetest::EngineTest;
using XBoardSides = enginetest::EngineTest;
using XBoardRecord = enginetest::EngineTest;
using XBoardSetboard = enginetest::EngineTest;

// The search settings after each command, starting from depth 7 and a budget of 1234 ms.
TEST_F(XBoardSettings, TimeControlCommands) {
    struct Case {
        const char* lines;
        int32_t depth, budget;
    };
    const Case cases[] = {
        {"time 30000\n", TIMED_DEPTH_LIMIT, 10000},  // five minutes in centiseconds
        {"st 10\n", TIMED_DEPTH_LIMIT, 10000},
        {"sd 5\n", 5, UNLIMITED_TIME_MS},
        {"level 40 5 0\n", 7, 1234},
        {"otim 30000\n", 7, 1234},
        {"st 2\nsd 3\n", 3, UNLIMITED_TIME_MS},
        {"sd 3\nst 2\n", TIMED_DEPTH_LIMIT, 2000},
        {"time 1\n", TIMED_DEPTH_LIMIT, 0},
        // Products beyond 32 bits stop at the edge of the range; "time" always fits.
        {"st 3000000\n", TIMED_DEPTH_LIMIT, INT32_MAX},
        {"st -3000000\n", TIMED_DEPTH_LIMIT, INT32_MIN},
        {"time 2147483647\n", TIMED_DEPTH_LIMIT, 715827882},
        {"time 99999999999\n", TIMED_DEPTH_LIMIT, 715827882},
        // No readable number, or the command word not at the start of the line: no change.
        {"st\n", 7, 1234},
        {"st x\n", 7, 1234},
        {"sd abc\n", 7, 1234},
        {"time\n", 7, 1234},
        {" st 5\n", 7, 1234},
        {"\tsd 5\n", 7, 1234},
    };
    for (const Case& c : cases) {
        reset_engine();
        session.move_limits.depth = 7;
        session.move_limits.budget_ms = 1234;
        EXPECT_EQ(run_loop(xboard_loop, c.lines), "\n") << c.lines;
        EXPECT_EQ(session.move_limits.depth, c.depth) << c.lines;
        EXPECT_EQ(session.move_limits.budget_ms.value_or(UNLIMITED_TIME_MS), c.budget) << c.lines;
    }
}

// "white" and "black" change the side to move; the key must follow it.
TEST_F(XBoardSides, WhiteAndBlackRecomputeTheKey) {
    struct Case {
        const char* lines;
        int32_t side;
    };
    const Case cases[] = {{"new\nforce\ne2e4\nwhite\n", WHITE},
                          {"new\nforce\ne2e4\ne7e5\nblack\n", BLACK},
                          {"black\n", BLACK},
                          {"black\nwhite\n", WHITE}};
    for (const Case& c : cases) {
        reset_engine();
        EXPECT_EQ(run_loop(xboard_loop, c.lines), "\n") << c.lines;
        EXPECT_EQ(pos.side_to_move, c.side) << c.lines;
        EXPECT_EQ(pos.position_key, key_from_scratch(pos)) << c.lines;
    }
}

// A game that has filled the record up to its last free slot takes no more moves, and says why.
TEST_F(XBoardRecord, FullRecordRefusesMovesButNotCommands) {
    const char* shuffle[] = {"g1f3\n", "g8f6\n", "f3g1\n", "f6g8\n"};
    std::string input = "force\n";
    for (int32_t i = 0; i < GAME_RECORD_CAPACITY - 1; i++) input += shuffle[i % 4];
    // The last move played was f3g1: Black to move, f6g8 would be legal.
    input += "ping 1\nf6g8\nfoo\ne7e8q\ngo\nping 2\nundo\nf3g1\nping 3\n";
    std::string out = run_loop(xboard_loop, input);
    size_t tail = out.find("pong 1\n");
    ASSERT_NE(tail, std::string::npos);
    EXPECT_EQ(out.substr(tail),
              "pong 1\n"
              "Illegal move (game record full): f6g8\n"
              "Error (unknown command): foo\n"
              "Illegal move (game record full): e7e8q\n"
              "pong 2\n"  // "go" found no move to play and played nothing
              "1/2-1/2 {Draw by fifty move rule}\n"
              "pong 3\n");
    EXPECT_EQ(pos.game_ply, GAME_RECORD_CAPACITY - 1);
    EXPECT_EQ(pos.side_to_move, BLACK);
}

// Published perft counts after setboard show that the whole position was taken (castling and
// en passant included); the search then matches UCI's search of the same FEN line for line.
TEST_F(XBoardSetboard, PerftPositionsMatchCountsAndUciSearch) {
    struct Case {
        const char* fen;
        uint64_t perft2;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 400},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2039},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 191},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 264},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 1486},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 2079},
    };
    for (const Case& c : cases) {
        reset_engine();
        std::string fen = c.fen;
        EXPECT_EQ(run_loop(xboard_loop, "setboard " + fen + "\n"), "\n") << fen;
        EXPECT_EQ(perft(pos, 2), c.perft2) << fen;

        reset_engine();
        std::string xb = run_loop(xboard_loop, "setboard " + fen + "\nsd 3\npost\ngo\n");
        reset_engine();
        std::string uci = run_loop(uci_loop, "position fen " + fen + "\ngo depth 3\n");

        // Both as "depth score nodes pv".
        std::vector<std::string> from_xboard = proto::xboard_progress(xb), from_uci = proto::uci_progress(uci);
        EXPECT_EQ(from_xboard.size(), 3u) << fen << "\n" << xb;
        EXPECT_EQ(from_xboard, from_uci) << fen << "\n" << xb << uci;
    }
}

// A position set up by FEN is the position reached by the moves, and is searched the same way.
// Each game ends in a pawn move or capture, so no earlier position can repeat in the search and
// the empty game record after setboard makes no difference.
TEST_F(XBoardSetboard, SameAsThePositionReachedByMoves) {
    struct Case {
        std::vector<const char*> moves;
        const char* fen;
    };
    const Case cases[] = {
        {{"e2e4"}, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {{"e2e4", "c7c5"}, "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2"},
        {{"e2e4", "a7a6", "e4e5", "d7d5"}, "rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"},
        {{"d2d4", "d7d5", "c2c4", "d5c4"}, "rnbqkbnr/ppp1pppp/8/8/2pP4/8/PP2PPPP/RNBQKBNR w KQkq - 0 3"},
        {{"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "c2c3"},
         "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/2P2N2/PP1P1PPP/RNBQK2R b KQkq - 0 4"},
        {{"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1", "f6e4"},
         "r1bqkb1r/pppp1ppp/2n5/4p3/2B1n3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 0 5"},
    };
    for (const Case& c : cases) {
        reset_engine();
        std::string played = "new\nforce\n";
        for (const char* m : c.moves) played += std::string(m) + "\n";
        EXPECT_EQ(run_loop(xboard_loop, played), "\n") << c.fen;
        rules::Snapshot by_moves = rules::snapshot();
        std::string searched_by_moves = run_loop(xboard_loop, played + "sd 3\npost\ngo\n");

        reset_engine();
        std::string set = std::string("setboard ") + c.fen + "\n";
        EXPECT_EQ(run_loop(xboard_loop, set), "\n") << c.fen;
        rules::Snapshot by_fen = rules::snapshot();
        EXPECT_EQ(by_fen.game_ply, 0) << c.fen;
        by_fen.game_ply = by_moves.game_ply;  // the record is the one thing the FEN cannot give
        by_fen.record = by_moves.record;
        EXPECT_EQ(rules::differences(by_fen, by_moves), "") << c.fen;
        std::string searched_by_fen = run_loop(xboard_loop, set + "sd 3\npost\ngo\n");

        std::vector<std::string> a = proto::split_lines(searched_by_moves), b = proto::split_lines(searched_by_fen);
        for (std::string& l : a) l = proto::mask_xboard_time(l);
        for (std::string& l : b) l = proto::mask_xboard_time(l);
        ASSERT_EQ(a.size(), 5u) << searched_by_moves;  // "", three thinking lines, the move
        EXPECT_EQ(a, b) << c.fen;
        EXPECT_EQ(a.back().rfind("move ", 0), 0u) << searched_by_moves;
    }
}

// A refused FEN changes nothing at all, whatever is wrong with it.
TEST_F(XBoardSetboard, RefusedPositionLeavesEverythingAsItWas) {
    const char* bad[] = {
        "",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",          // no en-passant field
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1",     // seven squares in a rank
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1",   // nine
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",             // seven ranks
        "rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // nine ranks
        "rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",    // unknown letter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq - 0 1",    // side must be w or b
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1",    // castling letter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1",   // en-passant square
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0x 1",   // half-move number
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 one",  // full-move number
        "rnbqkbnr/pppppppp/8/8/8/P7/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // seventeen white pieces
        "rnbqqbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",    // no black king
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",                              // two white kings
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",                              // pawn on rank 8
        "4k3/8/8/8/8/8/8/p3K3 b - - 0 1",                              // pawn on rank 1
        "4k3/8/8/8/8/8/4r3/4K3 b - - 0 1",                             // White, not to move, in check
        "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",                             // Black, not to move, in check
    };
    for (const char* fen : bad) {
        reset_engine();
        run_loop(xboard_loop, "new\nforce\ne2e4\ne7e5\n");
        rules::Snapshot before = rules::snapshot();
        EXPECT_EQ(run_loop(xboard_loop, "new\nforce\ne2e4\ne7e5\nsetboard " + std::string(fen) + "\n"),
                  "\ntellusererror Illegal position\n")
            << fen;
        EXPECT_EQ(rules::differences(rules::snapshot(), before), "") << fen;
    }
}

}  // namespace
