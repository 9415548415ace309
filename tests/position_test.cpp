// SPDX-License-Identifier: MIT
// The rules of chess as the engine plays them: generation order and scores, make/unmake,
// attack tests, position keys and the FEN reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "frontend/display.h"
#include "position/attacks.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "support/engine_test.h"
#include "support/program.h"
#include "support/rules_helpers.h"
#include "support/test_position.h"

namespace {

using namespace orza;
using rules::differences;
using rules::play;
using rules::play_line;
using rules::root_list;
using rules::snapshot;
using rules::Snapshot;

using rules::setup;

using Generation = enginetest::EngineTest;
using MakeUnmake = enginetest::EngineTest;
using Attacks = enginetest::EngineTest;
using Keys = enginetest::EngineTest;
using Fen = enginetest::EngineTest;
using PerftProgram = enginetest::EngineTest;

int32_t square_of(const char* name) { return (name[0] - 'a') + 8 * (8 - (name[1] - '0')); }

// ---------------------------------------------------------------------------------------------
// Generation

TEST_F(Generation, InitialPositionOrderAndScores) {
    std::vector<std::string> expected;
    for (char f = 'a'; f <= 'h'; f++) {
        expected.push_back(std::string{f, '2', f, '3'} + " 16 0");
        expected.push_back(std::string{f, '2', f, '4'} + " 24 0");
    }
    for (const char* m : {"b1a3 0 0", "b1c3 0 0", "g1f3 0 0", "g1h3 0 0", "e1g1 2 1000005", "e1c1 2 1000015"})
        expected.push_back(m);
    EXPECT_EQ(root_list(), expected);

    generate_captures(pos);
    EXPECT_EQ(pos.ply_move_start[1], pos.ply_move_start[0]);
}

TEST_F(Generation, PromotionsCaptureFirstThenAdvanceKnightToQueen) {
    // b7 pawn with a rook to take on a8 and b8/c8 empty; a black pawn on a7 would be the
    // victim of a wrapped capture from h7.
    ASSERT_TRUE(setup("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1"));
    std::vector<std::string> list = root_list();
    ASSERT_GE(list.size(), 8u);
    EXPECT_EQ(
        std::vector<std::string>(list.begin(), list.begin() + 8),
        (std::vector<std::string>{"b7a8n 49 1000010", "b7a8b 49 1000020", "b7a8r 49 1000030", "b7a8q 49 1000040",
                                  "b7b8n 48 1000010", "b7b8b 48 1000020", "b7b8r 48 1000030", "b7b8q 48 1000040"}));
    // The words pack as the board model says: b7xa8=Q is 9, 0, 4, 49.
    EXPECT_EQ(pos.move_stack[3].move, make_move_word(9, 0, 4, 49));
    EXPECT_EQ(pos.move_stack[3].move, Move(9 + (4u << 16) + (49u << 24)));

    // Captures-only keeps exactly the promotions, in the same order, and no king step.
    std::vector<std::string> promotions(list.begin(), list.begin() + 8);
    generate_captures(pos);
    EXPECT_EQ(root_list(), promotions);
}

TEST_F(Generation, EdgePawnsNeverCaptureAcrossTheBoard) {
    // h7 may take g8 only: the black pawn on a7 is what h7 - 7 would reach. a2 must not take
    // the knight on h4, which a2 - 9 would reach.
    ASSERT_TRUE(setup("k5n1/p6P/8/8/7n/8/P7/4K3 w - - 0 1"));
    std::vector<std::string> pawn_moves;
    for (const std::string& m : root_list())
        if (m.compare(0, 2, "h7") == 0 || m.compare(0, 2, "a2") == 0) pawn_moves.push_back(m);
    EXPECT_EQ(pawn_moves, (std::vector<std::string>{"h7g8n 49 1000010", "h7g8b 49 1000020", "h7g8r 49 1000030",
                                                    "h7g8q 49 1000040", "h7h8n 48 1000010", "h7h8b 48 1000020",
                                                    "h7h8r 48 1000030", "h7h8q 48 1000040", "a2a3 16 0", "a2a4 24 0"}));
}

TEST_F(Generation, EnPassantComesLastWithItsHistoryScore) {
    ASSERT_TRUE(play_line("e2e4 h7h6 e4e5 d7d5"));
    EXPECT_EQ(pos.ep_target, 19);
    searcher.history[28][19] = 777;
    generate_moves(pos);
    int32_t last = pos.ply_move_start[1] - 1;
    EXPECT_EQ(pos.move_stack[last].move, make_move_word(28, 19, 0, 21));
    EXPECT_EQ(pos.move_stack[last].order_score, 777);
    // Captures-only: the en-passant capture is White's only capture here.
    generate_captures(pos);
    EXPECT_EQ(root_list(), std::vector<std::string>{"e5d6 21 777"});
}

TEST_F(Generation, BlockedBishopAndRookRayInOrder) {
    // g2 pawn, a1 rook with a black knight three squares up, e1 king, f1 bishop blocked by g2.
    ASSERT_TRUE(setup("4k3/8/8/8/n7/8/6P1/R3KB2 w - - 0 1"));
    EXPECT_EQ(root_list(),
              (std::vector<std::string>{"g2g3 16 0", "g2g4 24 0", "a1a2 0 0", "a1a3 0 0", "a1a4 1 1000007", "a1b1 0 0",
                                        "a1c1 0 0", "a1d1 0 0", "e1d2 0 0", "e1e2 0 0", "e1f2 0 0", "e1d1 0 0",
                                        "f1e2 0 0", "f1d3 0 0", "f1c4 0 0", "f1b5 0 0", "f1a6 0 0"}));
    generate_captures(pos);
    EXPECT_EQ(root_list(), std::vector<std::string>{"a1a4 1 1000007"});
}

TEST_F(Generation, BlackCastlingCandidatesWhateverStandsBetween) {
    ASSERT_TRUE(play("e2e4"));
    std::vector<std::string> list = root_list();
    ASSERT_EQ(list.size(), 22u);
    EXPECT_EQ(list[20], "e8g8 2 1000005");
    EXPECT_EQ(list[21], "e8c8 2 1000015");
    // A lost flag drops its candidate only.
    ASSERT_TRUE(setup("r3k2r/8/8/8/8/8/8/4K3 b q - 0 1"));
    list = root_list();
    EXPECT_EQ(list.back(), "e8c8 2 0");
    EXPECT_EQ(std::count(list.begin(), list.end(), std::string("e8g8 2 0")), 0);
}

// ---------------------------------------------------------------------------------------------
// Making and unmaking moves

// Every root move of the current position: a legal one changes the state and is taken back
// exactly, key included; a refused one changes nothing at all.
void check_every_root_move(int32_t* legal_count, std::set<int32_t>* kinds) {
    Snapshot before = snapshot();
    *legal_count = 0;
    for (int32_t i = pos.ply_move_start[0]; i < pos.ply_move_start[1]; i++) {
        Move m = pos.move_stack[i].move;
        if (make_move(pos, m)) {
            ++*legal_count;
            kinds->insert(move_bits(m));
            ASSERT_EQ(pos.position_key, key_from_scratch(pos)) << move_to_text(m);
            ASSERT_EQ(pos.game_ply, before.game_ply + 1);
            ASSERT_EQ(pos.search_ply, before.search_ply + 1);
            const UndoRecord& r = pos.game_record[pos.game_ply - 1];
            ASSERT_EQ(r.move, m);
            ASSERT_EQ(r.saved_castle_rights, before.castle_rights);
            ASSERT_EQ(r.saved_ep_target, before.ep_target);
            ASSERT_EQ(r.saved_halfmove_clock, before.halfmove_clock);
            ASSERT_EQ(r.saved_position_key, before.position_key);
            unmake_move(pos);
        }
        Snapshot after = snapshot();
        ASSERT_EQ(differences(before, after), "") << move_to_text(m);
    }
}

TEST_F(MakeUnmake, EveryMoveOfRandomGamesRestoresTheWholeState) {
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    };
    std::mt19937 rng(20261222);
    int64_t checked = 0;
    std::set<int32_t> kinds;  // move_bits of the legal moves met
    for (const char* fen : starts) {
        for (int32_t game = 0; game < 16; game++) {
            ASSERT_TRUE(setup(fen)) << fen;
            std::vector<Snapshot> line{snapshot()};
            for (int32_t ply = 0; ply < 160; ply++) {
                ASSERT_EQ(pos.position_key, key_from_scratch(pos));
                int32_t legal = 0;
                check_every_root_move(&legal, &kinds);
                if (HasFatalFailure()) return;
                checked += pos.ply_move_start[1];
                if (legal == 0) break;
                int32_t pick = int32_t(rng() % uint32_t(legal));
                for (int32_t i = 0;; i++) {
                    if (!make_move(pos, pos.move_stack[i].move)) continue;
                    if (pick-- == 0) break;
                    unmake_move(pos);
                }
                pos.search_ply = 0;
                generate_moves(pos);
                line.push_back(snapshot());
            }
            // Taking the whole game back passes through every earlier state again.
            while (pos.game_ply > 0) {
                unmake_move(pos);
                pos.search_ply = 0;
                line.pop_back();
                ASSERT_EQ(differences(line.back(), snapshot()), "") << fen << " ply " << pos.game_ply;
            }
        }
    }
    EXPECT_GT(checked, 100000);
    // Every kind of move was among them: quiet, capture, castling, pawn advances, pawn
    // capture, en passant and both kinds of promotion.
    EXPECT_EQ(kinds, (std::set<int32_t>{0, 1, 2, 16, 17, 21, 24, 48, 49}));
}

TEST_F(MakeUnmake, InitialPositionCastlingRefusedAndPawnAndKnightMoves) {
    Snapshot initial = snapshot();
    uint32_t initial_key = pos.position_key;

    EXPECT_EQ(make_move(pos, make_move_word(60, 62, 0, MB_CASTLE)), 0);
    EXPECT_EQ(differences(initial, snapshot()), "");

    Move e2e4 = make_move_word(52, 36, 0, 24);
    EXPECT_EQ(e2e4, Move(52 + 36 * 256 + 24 * 16777216u));
    ASSERT_EQ(make_move(pos, e2e4), 1);
    EXPECT_EQ(pos.ep_target, 44);
    EXPECT_EQ(pos.halfmove_clock, 0);
    EXPECT_EQ(pos.castle_rights, 15);
    EXPECT_EQ(pos.side_to_move, BLACK);
    EXPECT_EQ(pos.game_ply, 1);
    EXPECT_EQ(pos.search_ply, 1);
    const UndoRecord& r = pos.game_record[0];
    EXPECT_EQ(r.move, e2e4);
    EXPECT_EQ(r.captured_piece, VACANT);
    EXPECT_EQ(r.saved_castle_rights, 15);
    EXPECT_EQ(r.saved_ep_target, -1);
    EXPECT_EQ(r.saved_halfmove_clock, 0);
    EXPECT_EQ(r.saved_position_key, initial_key);
    unmake_move(pos);
    EXPECT_EQ(differences(initial, snapshot()), "");

    ASSERT_EQ(make_move(pos, make_move_word(62, 45, 0, 0)), 1);  // g1f3
    EXPECT_EQ(pos.halfmove_clock, 1);
    EXPECT_EQ(pos.ep_target, -1);
    unmake_move(pos);
    EXPECT_EQ(differences(initial, snapshot()), "");
}

struct CastleCase {
    const char* fen;
    const char* move;
    int32_t legal;
    const char* king_to;
    const char* rook_from;
    const char* rook_to;
    int32_t rights_after;
};

TEST_F(MakeUnmake, CastlingConditions) {
    const CastleCase cases[] = {
        // Allowed: king side, queen side with only b1 attacked (rook b8), and Black's two.
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1, "g1", "h1", "f1", 0},
        {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 1, "c1", "a1", "d1", 0},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8g8", 1, "g8", "h8", "f8", 0},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8c8", 1, "c8", "a8", "d8", 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 1, "g1", "h1", "f1", 12},
        // Refused: c1 or d1 attacked, king in check, b1 occupied (either colour), f1 or g1
        // attacked, a piece on f8.
        {"2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 0, nullptr, nullptr, nullptr, 0},
        {"3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 0, nullptr, nullptr, nullptr, 0},
        {"4r1k1/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 0, nullptr, nullptr, nullptr, 0},
        {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1", 0, nullptr, nullptr, nullptr, 0},
        {"4k3/8/8/8/8/8/8/Rn2K3 w Q - 0 1", "e1c1", 0, nullptr, nullptr, nullptr, 0},
        {"5rk1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, nullptr, nullptr, nullptr, 0},
        {"k5r1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, nullptr, nullptr, nullptr, 0},
        {"4r1k1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, nullptr, nullptr, nullptr, 0},
        {"r3kb1r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8g8", 0, nullptr, nullptr, nullptr, 0},
        {"r2qk2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8c8", 0, nullptr, nullptr, nullptr, 0},
    };
    for (const CastleCase& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        ASSERT_TRUE(setup(c.fen)) << c.fen;
        Snapshot before = snapshot();
        int32_t index = text_to_move(pos, c.move);
        ASSERT_GE(index, 0);
        ASSERT_EQ(move_bits(pos.move_stack[index].move), MB_CASTLE);
        ASSERT_EQ(make_move(pos, pos.move_stack[index].move), c.legal);
        if (c.legal) {
            int32_t king = square_of(c.king_to), rook = square_of(c.rook_to);
            int32_t colour = before.side_to_move;
            EXPECT_EQ(pos.board_piece[king], P_KING);
            EXPECT_EQ(pos.board_color[king], colour);
            EXPECT_EQ(pos.board_piece[rook], P_ROOK);
            EXPECT_EQ(pos.board_color[rook], colour);
            EXPECT_EQ(pos.board_color[square_of(c.rook_from)], VACANT);
            EXPECT_EQ(pos.board_color[colour == WHITE ? 60 : 4], VACANT);
            EXPECT_EQ(pos.castle_rights, c.rights_after);
            EXPECT_EQ(pos.position_key, key_from_scratch(pos));
            unmake_move(pos);
        }
        EXPECT_EQ(differences(before, snapshot()), "");
    }
}

TEST_F(MakeUnmake, EnPassantPromotionPinAndCornerCapture) {
    // e5xd6 en passant removes the pawn on d5; unmake puts it back and leaves d6 empty.
    ASSERT_TRUE(play_line("e2e4 h7h6 e4e5 d7d5"));
    Snapshot before = snapshot();
    int32_t index = text_to_move(pos, "e5d6");
    ASSERT_GE(index, 0);
    ASSERT_EQ(make_move(pos, pos.move_stack[index].move), 1);
    EXPECT_EQ(pos.board_color[27], VACANT);
    EXPECT_EQ(pos.board_color[19], WHITE);
    EXPECT_EQ(pos.board_piece[19], P_PAWN);
    EXPECT_EQ(pos.board_color[28], VACANT);
    EXPECT_EQ(pos.halfmove_clock, 0);
    EXPECT_EQ(pos.game_record[pos.game_ply - 1].captured_piece, VACANT);
    unmake_move(pos);
    EXPECT_EQ(pos.board_color[27], BLACK);
    EXPECT_EQ(pos.board_piece[27], P_PAWN);
    EXPECT_EQ(pos.board_color[28], WHITE);
    EXPECT_EQ(pos.board_color[19], VACANT);
    EXPECT_EQ(differences(before, snapshot()), "");

    // b7b8=Q leaves a queen; unmake leaves the pawn.
    ASSERT_TRUE(setup("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"));
    before = snapshot();
    ASSERT_EQ(make_move(pos, make_move_word(9, 1, P_QUEEN, 48)), 1);
    EXPECT_EQ(pos.board_piece[1], P_QUEEN);
    EXPECT_EQ(pos.board_color[1], WHITE);
    EXPECT_EQ(pos.board_color[9], VACANT);
    unmake_move(pos);
    EXPECT_EQ(pos.board_piece[9], P_PAWN);
    EXPECT_EQ(pos.board_color[9], WHITE);
    EXPECT_EQ(pos.board_color[1], VACANT);
    EXPECT_EQ(differences(before, snapshot()), "");

    // A knight pinned against its king has no legal move; the king may still step aside.
    ASSERT_TRUE(setup("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1"));
    before = snapshot();
    int32_t knight_moves = 0;
    for (int32_t i = 0; i < pos.ply_move_start[1]; i++) {
        Move m = pos.move_stack[i].move;
        if (move_from(m) != 52) continue;
        knight_moves++;
        EXPECT_EQ(make_move(pos, m), 0) << move_to_text(m);
        EXPECT_EQ(differences(before, snapshot()), "");
    }
    EXPECT_EQ(knight_moves, 6);

    // Taking the rook on h8 clears Black's king-side flag and keeps the queen-side one.
    ASSERT_TRUE(setup("r3k2r/8/8/8/8/8/1Q6/4K3 w kq - 0 1"));
    index = text_to_move(pos, "b2h8");
    ASSERT_GE(index, 0);
    ASSERT_EQ(make_move(pos, pos.move_stack[index].move), 1);
    EXPECT_EQ(pos.castle_rights, 8);
    EXPECT_EQ(pos.game_record[pos.game_ply - 1].captured_piece, P_ROOK);
    unmake_move(pos);
    EXPECT_EQ(pos.castle_rights, 12);
    EXPECT_EQ(pos.board_piece[7], P_ROOK);
    EXPECT_EQ(pos.board_color[7], BLACK);
}

// ---------------------------------------------------------------------------------------------
// Attack tests

TEST_F(Attacks, InitialPosition) {
    EXPECT_EQ(square_attacked(pos, 44, WHITE), 1);
    EXPECT_EQ(square_attacked(pos, 36, WHITE), 0);
    EXPECT_EQ(king_in_check(pos, WHITE), 0);
    EXPECT_EQ(king_in_check(pos, BLACK), 0);
}

// Squares a lone piece attacks on an empty board, from file and rank arithmetic alone.
std::set<int32_t> lone_piece_targets(int32_t piece, int32_t colour, int32_t s) {
    std::set<int32_t> out;
    int32_t f = s & 7, r = s >> 3;
    auto add = [&](int32_t ff, int32_t rr) {
        if (ff >= 0 && ff < 8 && rr >= 0 && rr < 8) out.insert(rr * 8 + ff);
    };
    if (piece == P_PAWN) {
        int32_t rr = colour == WHITE ? r - 1 : r + 1;
        add(f - 1, rr);
        add(f + 1, rr);
    } else if (piece == P_KNIGHT) {
        const int32_t jumps[8][2] = {{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}};
        for (auto& j : jumps) add(f + j[0], r + j[1]);
    } else if (piece == P_KING) {
        for (int32_t df = -1; df <= 1; df++)
            for (int32_t dr = -1; dr <= 1; dr++)
                if (df || dr) add(f + df, r + dr);
    } else {
        for (int32_t df = -1; df <= 1; df++)
            for (int32_t dr = -1; dr <= 1; dr++) {
                if (!df && !dr) continue;
                bool diagonal = df && dr;
                if (piece == P_BISHOP && !diagonal) continue;
                if (piece == P_ROOK && diagonal) continue;
                for (int32_t k = 1; k < 8; k++) add(f + k * df, r + k * dr);
            }
    }
    return out;
}

TEST_F(Attacks, LonePiecesNeverWrapAroundTheBoard) {
    for (int32_t colour : {WHITE, BLACK})
        for (int32_t piece = P_PAWN; piece <= P_KING; piece++)
            for (int32_t s = 0; s < 64; s++) {
                rules::clear_board();
                pos.board_color[s] = colour;
                pos.board_piece[s] = piece;
                std::set<int32_t> expected = lone_piece_targets(piece, colour, s), actual;
                for (int32_t t = 0; t < 64; t++)
                    if (square_attacked(pos, t, colour)) actual.insert(t);
                ASSERT_EQ(actual, expected) << "colour " << colour << " piece " << piece << " on " << s;
            }
}

TEST_F(Attacks, NamedEdgeCases) {
    // White pawn a4 does not reach h6 (32 - 9 = 23); black pawn h5 does not reach a3 (31 + 9).
    rules::clear_board();
    pos.board_color[32] = WHITE, pos.board_piece[32] = P_PAWN;
    pos.board_color[31] = BLACK, pos.board_piece[31] = P_PAWN;
    EXPECT_EQ(square_attacked(pos, 23, WHITE), 0);
    EXPECT_EQ(square_attacked(pos, 25, WHITE), 1);
    EXPECT_EQ(square_attacked(pos, 40, BLACK), 0);
    EXPECT_EQ(square_attacked(pos, 38, BLACK), 1);

    // Rook a1 with a piece of either colour on a4: a2, a3, a4 attacked, a5 not.
    for (int32_t blocker : {WHITE, BLACK}) {
        rules::clear_board();
        pos.board_color[56] = WHITE, pos.board_piece[56] = P_ROOK;
        pos.board_color[32] = blocker, pos.board_piece[32] = P_KNIGHT;
        EXPECT_EQ(square_attacked(pos, 48, WHITE), 1);
        EXPECT_EQ(square_attacked(pos, 40, WHITE), 1);
        EXPECT_EQ(square_attacked(pos, 32, WHITE), 1);
        EXPECT_EQ(square_attacked(pos, 24, WHITE), 0) << "blocker colour " << blocker;
    }

    // A side's own king attacks its neighbours whatever stands on them; king_in_check without
    // a king is 1.
    rules::clear_board();
    pos.board_color[4] = BLACK, pos.board_piece[4] = P_KING;
    pos.board_color[11] = BLACK, pos.board_piece[11] = P_KNIGHT;  // d7
    pos.board_color[13] = WHITE, pos.board_piece[13] = P_QUEEN;   // f7
    for (int32_t s : {3, 5, 11, 12, 13}) EXPECT_EQ(square_attacked(pos, s, BLACK), 1) << s;
    EXPECT_EQ(square_attacked(pos, 20, BLACK), 0);
    EXPECT_EQ(king_in_check(pos, WHITE), 1);
    EXPECT_EQ(king_in_check(pos, BLACK), 1);  // the queen on f7 touches e8
    pos.board_color[13] = pos.board_piece[13] = VACANT;
    EXPECT_EQ(king_in_check(pos, BLACK), 0);
}

// ---------------------------------------------------------------------------------------------
// Keys

TEST_F(Keys, GeneratorAndTablesFollowTheirDefinition) {
    Random generator;
    generator.seed(0);
    EXPECT_EQ(generator.next(), 38);
    EXPECT_EQ(generator.state, 2531011u);

    // The tables drawn again here from the generator's own definition.
    uint32_t state = 0;
    auto next = [&] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7fffu;
    };
    auto key32 = [&] {
        uint32_t acc = 0;
        for (int k = 0; k < 32; k++) acc ^= next() << k;
        return acc;
    };
    for (int c = 0; c < 2; c++)
        for (int p = 0; p < 6; p++)
            for (int s = 0; s < 64; s++) ASSERT_EQ(piece_keys[c][p][s], key32()) << c << p << s;
    EXPECT_EQ(side_key, key32());
    for (int s = 0; s < 64; s++) ASSERT_EQ(ep_keys[s], key32()) << s;

    // The same values in every run and every build.
    EXPECT_EQ(piece_keys[0][0][0], 2846808968u);
    EXPECT_EQ(piece_keys[1][5][63], 3776622771u);
    EXPECT_EQ(side_key, 1106970634u);
    EXPECT_EQ(ep_keys[63], 4067779627u);
    reset_board(pos);
    EXPECT_EQ(pos.position_key, 1642509811u);
}

TEST_F(Keys, SideEnPassantAndTranspositions) {
    uint32_t initial = pos.position_key;
    EXPECT_EQ(key_from_scratch(pos), initial);
    pos.side_to_move = BLACK;
    EXPECT_EQ(key_from_scratch(pos), initial ^ side_key);
    pos.side_to_move = WHITE;

    // e2e4 brings in ep_keys[44] though no black pawn can take; g8f6 drops it; d7d5 adds d6's.
    ASSERT_TRUE(play("e2e4"));
    uint32_t after_e4 = initial ^ piece_keys[WHITE][P_PAWN][52] ^ piece_keys[WHITE][P_PAWN][36] ^ side_key;
    EXPECT_EQ(pos.position_key, after_e4 ^ ep_keys[44]);
    ASSERT_TRUE(play("g8f6"));
    EXPECT_EQ(pos.position_key, after_e4 ^ side_key ^ piece_keys[BLACK][P_KNIGHT][6] ^ piece_keys[BLACK][P_KNIGHT][21]);
    unmake_move(pos);
    pos.search_ply = 0;
    generate_moves(pos);
    ASSERT_TRUE(play("d7d5"));
    EXPECT_EQ(pos.position_key,
              after_e4 ^ side_key ^ piece_keys[BLACK][P_PAWN][11] ^ piece_keys[BLACK][P_PAWN][27] ^ ep_keys[19]);

    // Different move orders, and different castling rights, same key.
    enginetest::reset_engine();
    ASSERT_TRUE(play_line("g1f3 g8f6 b1c3 b8c6"));
    uint32_t first = pos.position_key;
    enginetest::reset_engine();
    ASSERT_TRUE(play_line("b1c3 b8c6 g1f3 g8f6"));
    EXPECT_EQ(pos.position_key, first);

    enginetest::reset_engine();
    ASSERT_TRUE(play_line("e2e4 e7e5 g1f3 g8f6"));
    uint32_t with_rights = pos.position_key;
    EXPECT_EQ(pos.castle_rights, 15);
    enginetest::reset_engine();
    ASSERT_TRUE(play_line("e2e4 e7e5 e1e2 e8e7 e2e1 e7e8 g1f3 g8f6"));
    EXPECT_EQ(pos.castle_rights, 0);
    EXPECT_EQ(pos.position_key, with_rights);
}

// ---------------------------------------------------------------------------------------------
// The FEN reader

struct FenCase {
    std::string fen;
    int32_t accepted;
    int32_t side = WHITE, rights = 0, ep = -1, halfmove = 0;  // expected when accepted
};

TEST_F(Fen, AcceptedAndRefusedPositions) {
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
    const FenCase cases[] = {
        // Malformed.
        {"rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},     // seven ranks
        {start + "/8 w KQkq - 0 1", 0},                                    // nine ranks
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1", 0},    // seven squares
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1", 0},  // nine squares
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"rnbqkbnr/pppxpppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},  // unknown letter
        {"", 0},
        {start, 0},  // no side to move
        {start + " x KQkq - 0 1", 0},
        {start + " w", 0},       // no castling field
        {start + " w KQkq", 0},  // no en-passant field
        {start + " w KQxq - 0 1", 0},
        {start + " w KQkq e9 0 1", 0},
        {start + " w KQkq e 0 1", 0},
        {start + " w KQkq - x 1", 0},  // half-move clock not a number
        {start + " w KQkq - 0 y", 0},  // full-move number not a number
        {start + " w KQkq - " + std::string(130, '1') + "x 1", 0},
        // Illegal.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKKNR w KQkq - 0 1", 0},   // two white kings
        {"rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", 0},     // no black king
        {"rnbqkbnP/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNR w KQkq - 0 1", 0},   // pawn on rank 8
        {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", 0},                             // pawn on rank 1
        {"4k3/8/8/8/8/8/8/4RK2 w - - 0 1", 0},                             // Black in check
        {"rnbqkbnr/pppppppp/8/8/8/N7/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},  // 17 white pieces
        {"rnbqkbnr/pppppppp/n7/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 0},  // 17 black pieces
        // Accepted: the mover may be in check; unusual material; flags and targets that do
        // not fit the board are dropped; the clock is clamped; the last two fields optional.
        {start + " w KQkq - 0 1", 1, WHITE, 15, -1, 0},
        {"4k3/8/8/8/8/8/8/4RK2 b - - 0 1", 1, BLACK, 0, -1, 0},
        {"4k3/8/8/8/P7/8/PPPPPPPP/4K3 w - - 0 1", 1, WHITE, 0, -1, 0},  // nine pawns
        {"4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1", 1, WHITE, 0, -1, 0},       // three queens
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", 1, WHITE, 12, -1, 0},
        {"r3k3/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 1, BLACK, 11, -1, 0},
        {"r3k2r/8/8/8/8/8/8/1R2K2R w KQkq - 0 1", 1, WHITE, 13, -1, 0},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", 1, WHITE, 15, 19, 0},
        {"rnbqkbnr/pppppppp/8/4P3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", 1, WHITE, 15, -1, 0},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 1, BLACK, 15, 44, 0},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1", 1, WHITE, 15, -1, 0},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq d6 0 3", 1, BLACK, 15, -1, 0},
        // A pawn that just advanced two squares passed over its en-passant square, so a piece
        // standing there (of either side) means there is none: taking en passant would capture
        // two pieces, and undoing it would bring the wrong one back.
        {"4k3/8/8/8/3pP3/4n3/8/4K3 b - e3 0 1", 1, BLACK, 0, -1, 0},
        {"4k3/8/8/8/3pP3/4N3/8/4K3 b - e3 0 1", 1, BLACK, 0, -1, 0},
        {start + " w KQkq - 37 20", 1, WHITE, 15, -1, 37},
        {start + " w KQkq - 5000 1", 1, WHITE, 15, -1, 1000},
        {start + " w KQkq - -3 1", 1, WHITE, 15, -1, 0},
        {start + " w KQkq - 99999999999999999999 1", 1, WHITE, 15, -1, 1000},
        {start + " w KQkq -", 1, WHITE, 15, -1, 0},
        {start + " b - - 7", 1, BLACK, 0, -1, 7},
        {start + " w KQkq - 0 1 and whatever follows", 1, WHITE, 15, -1, 0},
    };
    for (const FenCase& c : cases) {
        SCOPED_TRACE("\"" + c.fen + "\"");
        // A game in progress, so that a refusal visibly leaves it alone.
        enginetest::reset_engine();
        ASSERT_TRUE(play("e2e4"));
        Snapshot before = snapshot();
        std::vector<std::string> list_before = root_list();
        int32_t result = set_position_from_fen(pos, c.fen.c_str());
        EXPECT_EQ(result, c.accepted);
        if (result != c.accepted) continue;
        if (!c.accepted) {
            EXPECT_EQ(differences(before, snapshot()), "");
            EXPECT_EQ(root_list(), list_before);
            continue;
        }
        EXPECT_EQ(pos.side_to_move, c.side);
        EXPECT_EQ(pos.castle_rights, c.rights);
        EXPECT_EQ(pos.ep_target, c.ep);
        EXPECT_EQ(pos.halfmove_clock, c.halfmove);
        EXPECT_EQ(pos.game_ply, 0);
        EXPECT_EQ(pos.search_ply, 0);
        EXPECT_EQ(pos.position_key, key_from_scratch(pos));
        // The root moves are those of the new position.
        std::vector<std::string> list = root_list();
        generate_moves(pos);
        EXPECT_EQ(list, root_list());
    }
}

TEST_F(Fen, PlacementLandsOnTheRightSquares) {
    ASSERT_TRUE(setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    for (int32_t s = 0; s < 64; s++) {
        EXPECT_EQ(pos.board_color[s], start_color[s]) << s;
        EXPECT_EQ(pos.board_piece[s], start_piece[s]) << s;
    }
    Snapshot fen_start = snapshot();
    reset_board(pos);
    EXPECT_EQ(differences(fen_start, snapshot()), "");
    ASSERT_TRUE(setup("7k/8/8/8/8/8/8/K6n w - - 0 1"));
    EXPECT_EQ(pos.board_piece[7], P_KING);
    EXPECT_EQ(pos.board_color[7], BLACK);
    EXPECT_EQ(pos.board_piece[56], P_KING);
    EXPECT_EQ(pos.board_color[56], WHITE);
    EXPECT_EQ(pos.board_piece[63], P_KNIGHT);
    EXPECT_EQ(pos.board_color[63], BLACK);
}

// The side-to-move setter: the same side keeps everything but regenerates; the other side drops
// the en-passant target and takes the key with it; refused, when the side left not to move is in
// check, nothing changes (the move list included).
TEST_F(Fen, SettingTheSideToMove) {
    struct Case {
        const char* fen;
        const char* moves;
        int32_t side;
        bool accepted;
        int32_t ep;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", BLACK, true, 44},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", WHITE, true, -1},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "", WHITE, true, -1},
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", "", BLACK, false, -1},  // White in check
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", "", WHITE, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.moves);
        ASSERT_TRUE(setup(c.fen));
        ASSERT_TRUE(play_line(c.moves));
        Snapshot before = snapshot();
        std::vector<std::string> list_before = root_list();
        EXPECT_EQ(set_side_to_move(pos, c.side), c.accepted ? 1 : 0);
        if (!c.accepted) {
            EXPECT_EQ(differences(before, snapshot()), "");
            EXPECT_EQ(root_list(), list_before);
            continue;
        }
        EXPECT_EQ(pos.side_to_move, c.side);
        EXPECT_EQ(pos.ep_target, c.ep);
        EXPECT_EQ(pos.position_key, key_from_scratch(pos));
        EXPECT_EQ(pos.game_ply, before.game_ply);
        const std::vector<std::string> list = root_list();  // the new side's moves
        generate_moves(pos);
        EXPECT_EQ(root_list(), list);
        EXPECT_NE(list, c.side != before.side_to_move ? list_before : std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------------------------------------
// orza-perft as a program

// orza-perft run with the given arguments (no shell between).
proto::RunResult perft_program(std::vector<std::string> args) {
    args.insert(args.begin(), ORZA_PERFT_PATH);
    return proto::run_program(args, "");
}

const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST_F(PerftProgram, CountsAndDivide) {
    proto::RunResult r = perft_program({start_fen, "3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Nodes: 8902\n");
    EXPECT_EQ(r.err, "");

    r = perft_program({start_fen, "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Nodes: 1\n");

    // Root moves in generation order with the published per-move counts; the refused castling
    // candidates are not listed.
    r = perft_program({start_fen, "3", "divide"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "a2a3: 380\na2a4: 420\nb2b3: 420\nb2b4: 421\nc2c3: 420\nc2c4: 441\n"
              "d2d3: 539\nd2d4: 560\ne2e3: 599\ne2e4: 600\nf2f3: 380\nf2f4: 401\n"
              "g2g3: 420\ng2g4: 421\nh2h3: 380\nh2h4: 420\nb1a3: 400\nb1c3: 440\n"
              "g1f3: 440\ng1h3: 400\nNodes: 8902\n");

    // The castling moves come after every piece move, king side first.
    r = perft_program({"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "1", "divide"});
    EXPECT_EQ(r.status, 0);
    const std::string tail = "a1d1: 1\ne1d1: 1\ne1f1: 1\nh1g1: 1\nh1f1: 1\ne1g1: 1\ne1c1: 1\nNodes: 48\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 49);
}

// --help and --version print on standard output and exit 0, as the engine's do; "startpos"
// stands for the initial position's FEN.
TEST_F(PerftProgram, HelpVersionAndStartpos) {
    proto::RunResult r = perft_program({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: orza-perft \"FEN\" DEPTH [divide] [threads N]\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("startpos"), std::string::npos);

    r = perft_program({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, std::string("orza-perft (ORZA) ") + ORZA_VERSION + "\n");

    for (const char* depth : {"3", "2"}) {
        const proto::RunResult fen = perft_program({start_fen, depth, "divide"});
        r = perft_program({"startpos", depth, "divide"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, fen.out);
    }
    // Anywhere else, or with more words, they are a FEN or a depth like any other.
    struct PerftRun {
        std::vector<std::string> args;
        int status;
    };
    const PerftRun cases[] = {
        {{"--help", "2"}, 1},
        {{"--version", "--help"}, 1},
        {{"startpos", "--help"}, 2},
        {{"Startpos", "2"}, 1},
    };
    for (const PerftRun& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        r = perft_program(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(PerftProgram, BadArguments) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{}, 2},
        {{start_fen}, 2},        // no depth
        {{start_fen, "-1"}, 2},  // negative depth
        {{start_fen, "x"}, 2},
        {{"8/8/8/8/8/8/8/8 w - - 0 1", "2"}, 1},  // no kings
        {{"not a position", "2"}, 1},
        {{"4k3/8/8/8/8/8/8/4RK2 w - - 0 1", "1"}, 1},  // side not to move in check
        {{"not a position", "-1"}, 1},                 // both bad: the position is reported
        {{"not a position"}, 1},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "'" + a + "' ";
        SCOPED_TRACE(shown);
        proto::RunResult r = perft_program(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        if (c.status == 1) {
            EXPECT_EQ(r.err, "Illegal position\n");
        } else {
            EXPECT_EQ(r.err.compare(0, 6, "usage:"), 0) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

}  // namespace
