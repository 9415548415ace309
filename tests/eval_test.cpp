// SPDX-License-Identifier: MIT
// Static evaluation: scores worked out by hand, and colour symmetry over random games.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "eval/eval.h"
#include "frontend/bench.h"
#include "position/board.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "support/engine_test.h"
#include "support/rules_helpers.h"
#include "support/test_position.h"

namespace {

using namespace orza;
using Evaluate = enginetest::EngineTest;

struct EvalCase {
    const char* name;
    const char* fen;
    int32_t score;
};

// Every expected score below is worked out term by term in the comment above its row. Notation:
// W/B = White's/Black's total; pawn terms list pst, doubled, isolated/backward, passed.
const EvalCase eval_cases[] = {
    // Each side: material 8*100 + 2*300 + 2*300 + 2*500 + 900 = 3900; pawn squares -40 (d2)
    // -40 (e2) = -80, no pawn penalty or bonus; knights b1/g1 -30 -30; bishops c1/f1 -20 -20;
    // rooks on files with own pawns 0; king e1 middle game (3100 > 1200): 0, no open file. 3720.
    {"initial, White to move", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
    {"initial, Black to move", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 0},
    // The e-pawn goes from -40 (e2) to 8 (e4): W 3768, B 3720; Black to move: 3720 - 3768.
    {"after e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", -48},
    // Both kings on pst_king_end (no enemy pieces): e1 30, e8 (read at e1) 30.
    {"bare kings e1 e8", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
    // King d4 60 on pst_king_end, king a8 (read at a1) 0.
    {"king d4 vs a8, White to move", "k7/8/8/8/3K4/8/8/8 w - - 0 1", 60},
    {"king d4 vs a8, Black to move", "k7/8/8/8/3K4/8/8/8 b - - 0 1", -60},
    // c3: pst 3, doubled -10 (c2 behind it), isolated -20, passed (7-5)*20 = 40: 13.
    // c2: pst 0, isolated -20, passed 20: 0. W 200 + 13 + 0 + 30 = 243, B 30.
    {"doubled passed pawns c2 c3", "4k3/8/8/8/8/2P5/2P5/4K3 w - - 0 1", 213},
    // c4: pst 6, not backward (d3 is behind it), passed 3*20: 66. d3: pst -10, backward -8 (the
    // c-pawn is further on, no e-pawn), passed 2*20: 22. W 200 + 66 + 22 + 30 = 318, B 30.
    {"backward pawn d3", "4k3/8/8/8/2P5/3P4/8/4K3 w - - 0 1", 288},
    // Black has queen + knight = 1200, not more than 1200: White's king reads pst_king_end[g1]
    // = 10. B 900 + 300 - 30 (knight b8 read at b1) + 30 (king e8, end table) = 1200.
    {"opponent with 1200 of pieces", "1n1qk3/8/8/8/8/8/8/6K1 w - - 0 1", 10 - 1200},
    // With a bishop more (1500) the king g1 takes the middle-game terms: pst 40; no pawns at all,
    // so each shelter file is -25 - 15 = -40: 40 - 40 (h) - 40 (g) - 40/2 (f) = -60, scaled
    // -60 * 1500 / 3100 = -29.03, truncated toward zero to -29 (not -30).
    // B 900 + 300 + 300 - 30 (b8) - 20 (c8 read at c1) + 30 = 1480.
    {"opponent with 1500 of pieces", "1nbqk3/8/8/8/8/8/8/6K1 w - - 0 1", -29 - 1480},
    // King g1 against a full set (3100, so no scaling): pst 40, shelter h = 0 - 15, g = 0 - 15,
    // f = -25 (no white f-pawn) + 0 (black's rearmost f-pawn on f7), halved to -12 (not -13):
    // -2. g2: 0. h2: passed 20. W 200 + 20 - 2 = 218.
    // B material 3200; rooks a8 open 15, h8 half-open 10; knights -30 -30; bishops -20 -20;
    // king e8 on the end table (White has no pieces) 30; f7 isolated -20, not passed (g2): 3135.
    {"halved shelter file", "rnbqkbnr/5p2/8/8/8/8/6PP/6K1 w - - 0 1", 218 - 3135},
    // Rook a1 on a file without any pawn: 15 (not 25). W 500 + 15 + 30, B 30.
    {"rook on an open file", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 515},
    // The same rook on a7: open file 15 + seventh rank 20.
    {"rook on the seventh rank", "4k3/R7/8/8/8/8/8/4K3 w - - 0 1", 535},
    // Black pawn a7 makes the a-file half-open: rook 10. a7: pst 0, isolated -20, passed 1*20.
    // W 500 + 10 + 30 = 540, B 100 + 0 + 30 = 130.
    {"rook on a half-open file", "4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", 410},
    // Black rook a2: open 15 + second rank 20. B 500 + 35 + 30, W 30; Black to move.
    {"black rook on the second rank", "4k3/8/8/8/8/8/r7/4K3 b - - 0 1", 535},
};

TEST_F(Evaluate, HandWorkedPositions) {
    for (const EvalCase& c : eval_cases) {
        ASSERT_TRUE(rules::setup(c.fen)) << c.name;
        EXPECT_EQ(evaluate(pos, searcher.pawns), c.score) << c.name << ": " << c.fen;
    }
}

// 1rb2rk1/p4ppp/1p1qp1n1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w. Material 3500 a side.
// White: pawns a2 0, b2 0, c3 3, d4 8, f2 -8 (backward), g3 2, h2 -8 (backward) = -3; knight g5
// 0; bishops g2 0, c1 -20; rook e1 half-open 10; king g1: pst 40, shelter g = -10 (rearmost pawn
// on rank 3), h and f 0: 30 * 2800 / 3100 = 27. Total 3514.
// Black: pawns a7 -8 (backward), f7 g7 h7 0, b6 2, e6 -10, c4 9 = -7; knights g6 0, d5 10; bishop
// c8 -20; rooks 0; king g8: pst 40, shelter 0: 40 * 2800 / 3100 = 36. Total 3519.
TEST_F(Evaluate, BenchmarkPosition) {
    setup_benchmark_position();
    EXPECT_EQ(evaluate(pos, searcher.pawns), -5);
}

// Swapping the colours, mirroring every square across the middle rank and handing the move to
// the other side must leave the score unchanged. Positions come from random legal games.
TEST_F(Evaluate, ColourMirrorSymmetryOverRandomGames) {
    std::mt19937 rng(20261222);
    int32_t positions = 0;
    for (int32_t game = 0; game < 8; game++) {
        reset_board(pos);
        generate_moves(pos);
        for (int32_t ply = 0; ply < 120; ply++) {
            int32_t color[64], piece[64];
            for (int32_t s = 0; s < 64; s++) {
                color[s] = pos.board_color[s];
                piece[s] = pos.board_piece[s];
            }
            int32_t side = pos.side_to_move;
            int32_t score = evaluate(pos, searcher.pawns);
            for (int32_t s = 0; s < 64; s++) {
                int32_t m = (7 - s / 8) * 8 + s % 8;
                pos.board_color[m] = color[s] == VACANT ? VACANT : color[s] ^ 1;
                pos.board_piece[m] = piece[s];
            }
            pos.side_to_move = side ^ 1;
            int32_t mirrored = evaluate(pos, searcher.pawns);
            for (int32_t s = 0; s < 64; s++) {
                pos.board_color[s] = color[s];
                pos.board_piece[s] = piece[s];
            }
            pos.side_to_move = side;
            ASSERT_EQ(mirrored, score) << "game " << game << " ply " << ply;
            positions++;

            std::vector<Move> legal;
            for (int32_t i = pos.ply_move_start[0]; i < pos.ply_move_start[1]; i++) {
                if (make_move(pos, pos.move_stack[i].move)) {
                    unmake_move(pos);
                    legal.push_back(pos.move_stack[i].move);
                }
            }
            if (legal.empty()) break;
            make_move(pos, legal[rng() % legal.size()]);
            pos.search_ply = 0;
            generate_moves(pos);
        }
    }
    EXPECT_GE(positions, 300);
}

}  // namespace
