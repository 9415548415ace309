// SPDX-License-Identifier: MIT
// The counting generator of orza-perft (position/perft_count.h) against the engine's own rules:
// on every perft position, on tricky positions and on thousands of positions from seeded random
// games, its legal moves are the generate_moves entries that make_move accepts, the position
// after each is the one make_move leaves, and its counts are perft's. Boards it does not take
// are counted through the engine, exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "position/attacks.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "position/perft.h"
#include "position/perft_count.h"
#include "support/engine_test.h"
#include "support/program.h"
#include "support/rules_helpers.h"
#include "support/test_position.h"

namespace {

using PerftCount = enginetest::EngineTest;
using PerftCountProgram = enginetest::EngineTest;

using namespace orza;

bool same_position(const CountPosition& a, const CountPosition& b) {
    for (int32_t k = 0; k < 6; k++)
        if (a.pieces[k] != b.pieces[k]) return false;
    return a.colors[0] == b.colors[0] && a.colors[1] == b.colors[1] && a.side == b.side && a.castle == b.castle &&
           a.ep == b.ep;
}

std::string word_text(Move m) { return std::string(move_to_text(m)) + "/" + std::to_string(move_bits(m)); }

struct Tally {
    int64_t positions = 0, in_check = 0, double_check = 0, en_passant = 0, promotions = 0, castles = 0;
};

// The counter against generate_moves + make_move on the position on the board; the board and
// the game state are left as they were.
void compare_here(const std::string& where, Tally& tally) {
    SCOPED_TRACE(where);
    const rules::Snapshot before = rules::snapshot();
    CountPosition p;
    ASSERT_TRUE(take_count_position(pos, p));

    struct Expected {
        Move move;
        CountPosition after;
    };
    std::vector<Expected> expected;
    const int32_t ply = pos.search_ply;
    generate_moves(pos);
    for (int32_t i = pos.ply_move_start[ply]; i < pos.ply_move_start[ply + 1]; i++) {
        const Move m = pos.move_stack[i].move;
        if (!make_move(pos, m)) continue;
        Expected e{m, {}};
        const bool taken = take_count_position(pos, e.after);
        unmake_move(pos);
        ASSERT_TRUE(taken) << "after " << word_text(m);
        expected.push_back(e);
    }
    std::vector<CountMove> got = list_count_moves(p);
    auto by_move = [](const auto& a, const auto& b) { return a.move < b.move; };
    std::sort(expected.begin(), expected.end(), by_move);
    std::sort(got.begin(), got.end(), by_move);
    std::string expected_text, got_text;
    for (const Expected& e : expected) expected_text += word_text(e.move) + " ";
    for (const CountMove& g : got) got_text += word_text(g.move) + " ";
    ASSERT_EQ(got_text, expected_text);
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_TRUE(same_position(got[i].after, expected[i].after)) << "after " << word_text(got[i].move);
    ASSERT_EQ(count_legal_moves(p), expected.size());
    ASSERT_EQ(rules::differences(before, rules::snapshot()), "");

    tally.positions++;
    // Checkers: the enemy pieces that attack the king each on its own.
    const int32_t king = lowest_square(pos.piece_bits[P_KING] & pos.color_bits[pos.side_to_move]);
    const uint64_t occupied = pos.color_bits[WHITE] | pos.color_bits[BLACK];
    int32_t checkers = 0;
    for (uint64_t b = pos.color_bits[pos.side_to_move ^ 1]; b; b &= b - 1)
        checkers += attacked_on(pos, king, pos.side_to_move ^ 1, occupied, b & (0 - b));
    tally.in_check += checkers > 0;
    tally.double_check += checkers > 1;
    for (const CountMove& g : got) {
        tally.en_passant += (move_bits(g.move) & MB_EN_PASSANT) != 0;
        tally.promotions += (move_bits(g.move) & MB_PROMOTE) != 0;
        tally.castles += (move_bits(g.move) & MB_CASTLE) != 0;
    }
}

// perft_count against perft at depths 1, 2, ... up to 6 while the count stays under limit
// leaves (and above 0), and the game state left as it was.
void compare_counts(const std::string& where, uint64_t limit) {
    SCOPED_TRACE(where);
    const rules::Snapshot before = rules::snapshot();
    for (int32_t depth = 1; depth <= 6; depth++) {
        const uint64_t reference = perft(pos, depth);
        ASSERT_EQ(perft_count(pos, depth), reference) << "depth " << depth;
        ASSERT_EQ(rules::differences(before, rules::snapshot()), "");
        if (reference == 0 || reference >= limit) break;
    }
}

// Positions made for the rules the counter handles on its own paths.
const char* const tricky_positions[] = {
    "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1",        // en passant would uncover the king on the rank
    "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1",       // the same after d7d5
    "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1",      // ... along a diagonal after d2d4
    "8/k7/8/8/3pP3/8/8/4K1B1 b - e3 0 1",      // a pinned pawn taking along its pin
    "7k/8/8/8/3pP3/8/8/B3K3 b - e3 0 1",       // a pinned pawn that may not take
    "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",     // en passant that uncovers a check on the enemy
    "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1",       // en passant out of the queen's line
    "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",       // en passant taking the checking pawn
    "4k3/8/8/8/8/3n4/8/4K2r w - - 0 1",        // double check
    "r3k2r/8/8/8/8/8/3n4/R3K2R w KQkq - 0 1",  // castling past attacked squares
    "r3k2r/8/8/8/3b4/8/8/R3K2R w KQkq - 0 1",  // castling into an attacked square
    "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1",
    "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "5k2/8/8/8/8/8/8/4K2R w K - 0 1",
    "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1",
    "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1",        // promotions under a pin and a check
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",  // promotions with captures, both sides
    "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1",
    "8/P1k5/K7/8/8/8/8/8 w - - 0 1",
    "8/k1P5/8/1K6/8/8/8/8 w - - 0 1",
    "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1",
    "r1bqkbnr/pppppppp/n7/8/8/P7/1PPPPPPP/RNBQKBNR w KQkq - 2 2",
    "1k6/8/8/5pP1/4K3/8/8/8 w - f6 0 1",  // en passant taking a pawn that gives check
    "4k3/8/4r3/8/4Q3/8/8/4K3 w - - 0 1",  // a queen pinned on the file
    "4k3/8/8/1b6/8/3B4/8/5K2 w - - 0 1",  // a bishop pinned on the diagonal
};

std::vector<const char*> all_positions() {
    std::vector<const char*> all(std::begin(rules::perft_fens), std::end(rules::perft_fens));
    all.insert(all.end(), std::begin(tricky_positions), std::end(tricky_positions));
    return all;
}

TEST_F(PerftCount, PerftAndTrickyPositionsAgreeWithTheEngine) {
    Tally tally;
    for (const char* fen : all_positions()) {
        ASSERT_EQ(set_position_from_fen(pos, fen), 1) << fen;
        compare_here(fen, tally);
        if (::testing::Test::HasFatalFailure()) return;
        compare_counts(fen, 400000);
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(tally.double_check, 0);
    EXPECT_GT(tally.en_passant, 0);
    EXPECT_GT(tally.castles, 0);
    EXPECT_GT(tally.promotions, 0);
}

// Seeded random games, with a leaning to the special moves so that positions after them come up
// often; every position is compared, and every tenth counted three plies deep too.
TEST_F(PerftCount, RandomGamesAgreeWithTheEngine) {
    Tally tally;
    uint32_t seed = 1;
    for (const char* fen : all_positions()) {
        for (int32_t game = 0; game < 4; game++, seed++) {
            std::mt19937 rng(seed);
            ASSERT_EQ(set_position_from_fen(pos, fen), 1) << fen;
            for (int32_t ply = 0; ply < 100; ply++) {
                const std::string where =
                    std::string(fen) + " seed " + std::to_string(seed) + " ply " + std::to_string(ply);
                compare_here(where, tally);
                if (ply % 10 == 0) compare_counts(where, 20000);
                if (::testing::Test::HasFatalFailure()) return;
                std::vector<Move> legal, special;
                pos.search_ply = 0;
                generate_moves(pos);
                for (int32_t i = 0; i < pos.ply_move_start[1]; i++) {
                    const Move m = pos.move_stack[i].move;
                    if (!make_move(pos, m)) continue;
                    unmake_move(pos);
                    legal.push_back(m);
                    if (move_bits(m) & (MB_EN_PASSANT | MB_PROMOTE | MB_CASTLE | MB_DOUBLE_PUSH)) special.push_back(m);
                }
                if (legal.empty()) break;
                const std::vector<Move>& pool = !special.empty() && rng() % 3 == 0 ? special : legal;
                ASSERT_EQ(make_move(pos, pool[rng() % pool.size()]), 1);
                pos.search_ply = 0;
            }
        }
    }
    EXPECT_GT(tally.positions, 5000);
    EXPECT_GT(tally.in_check, 100);
    EXPECT_GT(tally.double_check, 0);
    EXPECT_GT(tally.en_passant, 50);
    EXPECT_GT(tally.castles, 50);
    EXPECT_GT(tally.promotions, 50);
}

// Boards the counter does not take as they stand are counted through the engine, and those it
// takes agree with the engine too: an en-passant target written onto an occupied square (the
// FEN reader accepts none), and random placements (missing or doubled kings, the side not to
// move in check, pawns beside an en-passant target).
TEST_F(PerftCount, BoardsTheCounterRefusesAreCountedExactly) {
    Tally tally;
    // d4xe3 takes the knight and the pawn on e4.
    const char* const occupied_target = "4k3/8/8/8/3pP3/4N3/8/4K3 b - - 0 1";
    ASSERT_EQ(set_position_from_fen(pos, occupied_target), 1);
    pos.ep_target = 44;
    compute_position_key(pos);
    generate_moves(pos);
    CountPosition refused_here;
    EXPECT_FALSE(take_count_position(pos, refused_here));
    compare_counts("the en-passant target written onto the knight on e3", 100000);
    std::mt19937 rng(4242);
    int32_t taken = 0, refused = 0;
    for (int32_t n = 0; n < 1500; n++) {
        reset_board(pos);
        const int32_t density = 8 + int32_t(rng() % 24);
        rules::scatter_pieces(rng, density);
        if (rng() % 2) {
            const int32_t homes[6][3] = {{60, WHITE, P_KING}, {63, WHITE, P_ROOK}, {56, WHITE, P_ROOK},
                                         {4, BLACK, P_KING},  {7, BLACK, P_ROOK},  {0, BLACK, P_ROOK}};
            for (const auto& h : homes)
                if (rng() % 4) {
                    pos.board_color[h[0]] = h[1];
                    pos.board_piece[h[0]] = h[2];
                }
        }
        pos.side_to_move = int32_t(rng() % 2);
        // Castling without its king and rook at home, and en passant without the pawn to take,
        // are outside what make/unmake restores: such rights and targets are left out.
        auto holds = [](int32_t s, int32_t c, int32_t pc) {
            return pos.board_color[s] == c && pos.board_piece[s] == pc;
        };
        pos.castle_rights = 0;
        const int32_t wings[4][3] = {{WHITE, 60, 63}, {WHITE, 60, 56}, {BLACK, 4, 7}, {BLACK, 4, 0}};
        for (int32_t w = 0; w < 4; w++)
            if (rng() % 2 && holds(wings[w][1], wings[w][0], P_KING) && holds(wings[w][2], wings[w][0], P_ROOK))
                pos.castle_rights |= 1 << w;
        pos.ep_target = -1;
        const int32_t ep = (pos.side_to_move == WHITE ? 16 : 40) + int32_t(rng() % 8);
        if (rng() % 2 && holds(pos.side_to_move == WHITE ? ep + 8 : ep - 8, pos.side_to_move ^ 1, P_PAWN) &&
            pos.board_color[ep] != pos.side_to_move)
            pos.ep_target = ep;
        pos.halfmove_clock = 0;
        pos.game_ply = pos.search_ply = 0;
        pos.ply_move_start[0] = 0;
        compute_position_key(pos);
        const std::string where = "placement " + std::to_string(n);
        CountPosition p;
        if (take_count_position(pos, p)) {
            taken++;
            compare_here(where, tally);
        } else {
            refused++;
        }
        compare_counts(where, 2000);
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(taken, 100);
    EXPECT_GT(refused, 100);
}

// ---------------------------------------------------------------------------------------------
// orza-perft's threads: the same output as one thread.

// orza-perft with the FEN, the depth and the further words of the command line.
proto::RunResult perft_program(const std::string& fen, const std::string& words) {
    std::vector<std::string> argv = {ORZA_PERFT_PATH, fen};
    std::istringstream in(words);
    for (std::string w; in >> w;) argv.push_back(w);
    return proto::run_program(argv, "");
}

TEST_F(PerftCountProgram, ThreadsGiveTheOutputOfOneThread) {
    const std::pair<const char*, const char*> cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "4"},
        {"4k3/8/8/8/3pP3/4N3/8/4K3 b - e3 0 1", "4"},  // the root's subtrees partly through the engine
        {"4k3/8/8/8/8/3n4/8/4K2r w - - 0 1", "1"},     // fewer root moves than threads
        {"7k/8/8/8/8/8/8/5qqK w - - 0 1", "3"},        // mate: no root move
    };
    for (const auto& [fen, depth] : cases) {
        for (const char* form : {"", " divide"}) {
            SCOPED_TRACE(std::string(fen) + " " + depth + form);
            const proto::RunResult one = perft_program(fen, std::string(depth) + form);
            ASSERT_EQ(one.status, 0);
            for (const char* threads : {" threads 1", " threads 3", " threads 16"}) {
                const proto::RunResult many = perft_program(fen, std::string(depth) + form + threads);
                EXPECT_EQ(many.status, 0) << threads;
                EXPECT_EQ(many.out, one.out) << threads;
                EXPECT_EQ(many.err, "") << threads;
            }
        }
    }
    // The options in either order.
    const proto::RunResult r =
        perft_program("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "2 threads 2 divide");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 10), "a2a3: 20\na");
    EXPECT_EQ(r.out.substr(r.out.size() - 11), "Nodes: 400\n");
}

TEST_F(PerftCountProgram, BadThreadArguments) {
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* const bad[] = {" threads",     " threads 0",           " threads -2",    " threads x",  " threads 2x",
                               " threads 257", " threads 2 threads 2", " divide divide", " threads 2 x"};
    for (const char* tail : bad) {
        SCOPED_TRACE(tail);
        const proto::RunResult r = perft_program(start, std::string("2") + tail);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "usage: orza-perft \"FEN\" DEPTH [divide] [threads N]\n");
    }
    const proto::RunResult r = perft_program("not a position", "2 threads 0");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Illegal position\n");
}

}  // namespace
