// SPDX-License-Identifier: MIT
// The modern search's evaluation: the same score for a position and its colour-mirrored twin,
// the bound, and a few cases whose order any sound evaluation keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "eval/modern_eval.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "support/engine_test.h"
#include "support/test_position.h"

namespace {

using namespace orza;

using ModernEval = enginetest::EngineTest;

// The tests' one table of pawn terms (the scores never depend on what it holds).
ModernPawnTable& pawn_table() {
    static ModernPawnTable table;
    return table;
}

int32_t score_of(const char* fen) {
    EXPECT_EQ(set_position_from_fen(pos, fen), 1) << fen;
    return modern_evaluate(pos, pawn_table());
}

// The score of the position on the board after swapping the colours, mirroring every square
// across the middle rank and handing the move to the other side; the board is put back.
int32_t mirrored_score() {
    int32_t color[64], piece[64];
    for (int32_t s = 0; s < 64; s++) color[s] = pos.board_color[s], piece[s] = pos.board_piece[s];
    const int32_t side = pos.side_to_move, ep = pos.ep_target;
    for (int32_t s = 0; s < 64; s++) {
        pos.board_color[s ^ 56] = color[s] == VACANT ? VACANT : color[s] ^ 1;
        pos.board_piece[s ^ 56] = piece[s];
    }
    pos.side_to_move = side ^ 1;
    pos.ep_target = -1;
    const int32_t mirrored = modern_evaluate(pos, pawn_table());
    for (int32_t s = 0; s < 64; s++) pos.board_color[s] = color[s], pos.board_piece[s] = piece[s];
    pos.side_to_move = side, pos.ep_target = ep;
    sync_board_state(pos);
    return mirrored;
}

// A random legal move made on the board; false when there is none.
bool play_random_move(std::mt19937& rng) {
    generate_moves(pos);
    std::vector<Move> legal;
    for (int32_t i = pos.ply_move_start[0]; i < pos.ply_move_start[1]; i++)
        if (make_move(pos, pos.move_stack[i].move)) {
            legal.push_back(pos.move_stack[i].move);
            unmake_move(pos);
        }
    if (legal.empty()) return false;
    EXPECT_TRUE(make_move(pos, legal[rng() % legal.size()]));
    pos.search_ply = 0;
    return true;
}

// Set-up positions that reach every term (passed pawns, king attacks, open files, the drawish
// endings), and then positions of random games.
TEST_F(ModernEval, ColourMirroredPositionsScoreAlike) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
        "6k1/5ppp/8/1P6/8/8/5PPP/6K1 b - - 0 1",
        "r4rk1/1pp2ppp/p1n5/3Np1q1/2B1P1b1/3P4/PPP2PPP/R2Q1RK1 w - - 0 12",
        "2r3k1/1P3ppp/8/8/8/8/5PPP/2R3K1 w - - 0 1",
        "8/5k2/4b3/8/3B4/2K5/4P3/8 w - - 0 1",
        "8/8/4k3/8/2N5/8/3K4/8 b - - 0 1",
        "8/8/3k4/8/8/3KR3/8/5b2 w - - 0 1",
        "4k3/8/8/8/8/8/8/QQQQKQQQ w - - 0 1",
        "1k6/pp1q4/2p5/8/3Q4/5B2/5PPP/3R2K1 b - - 0 1",
    };
    for (const char* fen : fens) {
        const int32_t score = score_of(fen);
        EXPECT_EQ(mirrored_score(), score) << fen;
        EXPECT_LE(score, MODERN_EVAL_BOUND) << fen;
        EXPECT_GE(score, -MODERN_EVAL_BOUND) << fen;
    }
    std::mt19937 rng(20270103);
    for (int32_t game = 0; game < 8; game++) {
        reset_board(pos);
        for (int32_t ply = 0; ply < 150; ply++) {
            const int32_t score = modern_evaluate(pos, pawn_table());
            ASSERT_EQ(mirrored_score(), score) << "game " << game << " ply " << ply;
            if (!play_random_move(rng)) break;
        }
    }
}

// Pairs of positions, the first better for the side to move than the second.
TEST_F(ModernEval, BetterPositionsScoreHigher) {
    struct Case {
        const char *better, *worse, *what;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R1BQKBNR w KQkq - 0 1", "a knight more"},
        {"4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1", "4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", "a pawn more"},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a passed pawn on the 7th"},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "6k1/5ppp/8/8/8/8/5PPP/5RK1 w - - 0 1", "rook on an open file"},
    };
    for (const Case& c : cases) EXPECT_GT(score_of(c.better), score_of(c.worse)) << c.what;
}

// Endings without the means to win score near a draw, however the pieces stand.
TEST_F(ModernEval, DrawishEndingsScoreNearZero) {
    const char* fens[] = {
        "8/8/4k3/8/2N5/8/3K4/8 w - - 0 1",      // a knight alone
        "8/8/4k3/8/8/2B5/3K4/8 w - - 0 1",      // a bishop alone
        "8/8/3k4/8/8/3KR3/8/5b2 w - - 0 1",     // a rook against a bishop
        "8/5k2/4b3/8/3B4/2K5/4P3/8 w - - 0 1",  // bishops of opposite colours, a pawn ahead
    };
    for (const char* fen : fens) EXPECT_LT(std::abs(score_of(fen)), 100) << fen;
    // A rook ahead is no draw.
    EXPECT_GT(score_of("8/8/4k3/8/8/3K3R/8/8 w - - 0 1"), 300);
}

// The evaluation kept by position key gives the plain evaluation's score, negative ones too,
// when positions of random games take turns in one slot (keys alike in their low bits) and when
// each is asked again while it is still there.
TEST_F(ModernEval, KeptEvaluationsAreThePlainOnes) {
    ModernPawnTable table;
    std::mt19937 rng(20270104);
    bool negative = false;
    for (int32_t game = 0; game < 4; game++) {
        reset_board(pos);
        for (int32_t ply = 0; ply < 120; ply++) {
            const int32_t plain = modern_evaluate(pos, pawn_table());
            negative |= plain < 0;
            const uint64_t key = uint64_t(game * 1000 + ply + 1) << 16 | uint64_t(ply % 3);
            ASSERT_EQ(modern_evaluate_keyed(pos, table, key), plain) << "game " << game << " ply " << ply;
            ASSERT_EQ(modern_evaluate_keyed(pos, table, key), plain) << "game " << game << " ply " << ply;
            if (!play_random_move(rng)) break;
        }
    }
    EXPECT_TRUE(negative);
}

}  // namespace
