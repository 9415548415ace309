// SPDX-License-Identifier: MIT
// The engine's faster structures against the straightforward computations of tests/support:
// over thousands of positions from seeded random legal games (and random placements), the
// bitboards, the kept key, the attack tests, the generated lists with their scores,
// make/unmake, the evaluation, perft's bulk counting and the move pick must agree exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "book/book.h"
#include "eval/eval.h"
#include "position/attacks.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/perft.h"
#include "search/search.h"
#include "support/engine_test.h"
#include "support/plain_eval.h"
#include "support/plain_rules.h"
#include "support/rules_helpers.h"
#include "support/test_position.h"

namespace {

using namespace orza;

using FastPaths = enginetest::EngineTest;

// The whole game state, and the record a move writes or last wrote (also when the move was
// refused, so that it lies beyond the game so far).
struct State {
    rules::Snapshot game;
    UndoRecord last_record;
};

// Names of the fields that differ ("" when none).
std::string differences(const State& a, const State& b) {
    return rules::differences(a.game, b.game) + rules::differences(a.last_record, b.last_record, "last_record");
}

State capture_state() { return {rules::snapshot(), pos.game_record[pos.game_ply]}; }

void restore_state(const State& s) { rules::restore(s.game); }

// The derived state recomputed from the arrays, compared with what make/unmake kept.
std::string derived_state_mismatch() {
    uint64_t colors[2] = {0, 0}, pieces[6] = {0, 0, 0, 0, 0, 0};
    for (int32_t s = 0; s < 64; s++) {
        if (pos.board_color[s] == VACANT) continue;
        colors[pos.board_color[s]] |= uint64_t(1) << s;
        pieces[pos.board_piece[s]] |= uint64_t(1) << s;
    }
    std::string out;
    for (int32_t c = 0; c < 2; c++)
        if (colors[c] != pos.color_bits[c]) out += " color_bits[" + std::to_string(c) + "]";
    for (int32_t p = 0; p < 6; p++)
        if (pieces[p] != pos.piece_bits[p]) out += " piece_bits[" + std::to_string(p) + "]";
    if (pos.board_key != key_from_scratch(pos)) out += " board_key";
    return out;
}

std::vector<ScoredMove> ply_list() {
    return std::vector<ScoredMove>(pos.move_stack + pos.ply_move_start[pos.search_ply],
                                   pos.move_stack + pos.ply_move_start[pos.search_ply + 1]);
}

std::string list_text(const std::vector<ScoredMove>& list) {
    std::string out;
    for (const ScoredMove& m : list) out += std::to_string(m.move) + ":" + std::to_string(m.order_score) + " ";
    return out;
}

void random_history(std::mt19937& rng) {
    for (auto& row : searcher.history)
        for (int32_t& h : row) h = int32_t(rng() % 64);
}

// Everything that can be compared in the position on the board (at search_ply 0).
void compare_position(std::mt19937& rng, const std::string& where) {
    SCOPED_TRACE(where);
    pos.search_ply = 0;
    pos.ply_move_start[0] = 0;
    random_history(rng);

    // Attack tests, public and on the derived state.
    for (int32_t c = 0; c < 2; c++) {
        ASSERT_EQ(king_in_check(pos, c), plain::king_in_check(c)) << "king_in_check " << c;
        ASSERT_EQ(king_in_check_synced(pos, c), plain::king_in_check(c)) << "king_in_check_synced " << c;
        for (int32_t sq = 0; sq < 64; sq++)
            ASSERT_EQ(square_attacked(pos, sq, c), plain::square_attacked(sq, c)) << "square " << sq << " by " << c;
    }
    // Evaluation.
    ASSERT_EQ(evaluate(pos, searcher.pawns), plain::evaluate());
    // Generated lists with their scores, in order.
    generate_captures(pos);
    ASSERT_EQ(list_text(ply_list()), list_text(plain::generate_captures()));
    generate_moves(pos);
    std::vector<ScoredMove> list = ply_list();
    ASSERT_EQ(list_text(list), list_text(plain::generate_moves()));
    ASSERT_EQ(derived_state_mismatch(), "");

    // Every move made and unmade both ways: the plain rules first, then the engine from the
    // same arrays, on the derived state kept by make/unmake.
    int32_t legal = 0;
    for (const ScoredMove& sm : list) {
        State before = capture_state();
        int32_t plain_result = plain::make_move(sm.move);
        State plain_after = capture_state();
        plain_after.last_record = pos.game_record[pos.game_ply - plain_result];
        int32_t plain_eval = plain::evaluate();
        if (plain_result) plain::unmake_move();
        State plain_back = capture_state();

        restore_state(before);
        sync_board_state(pos);
        int32_t result = make_move_synced(pos, sm.move);
        ASSERT_EQ(result, plain_result) << "legality of " << sm.move;
        State after = capture_state();
        after.last_record = pos.game_record[pos.game_ply - result];
        ASSERT_EQ(differences(after, plain_after), "") << "state after " << sm.move;
        ASSERT_EQ(derived_state_mismatch(), "") << "after " << sm.move;
        if (result) {
            legal++;
            ASSERT_EQ(pos.position_key, key_from_scratch(pos)) << "key after " << sm.move;
            ASSERT_EQ(evaluate_synced(pos, searcher.pawns), plain_eval) << "evaluation after " << sm.move;
            unmake_move(pos);
        }
        ASSERT_EQ(rules::differences(capture_state().game, plain_back.game), "") << "unmake of " << sm.move;
        ASSERT_EQ(derived_state_mismatch(), "") << "after unmaking " << sm.move;
        restore_state(before);
        sync_board_state(pos);
    }
    // Bulk counting at the last ply counts the moves make_move accepts.
    ASSERT_EQ(perft(pos, 1), uint64_t(legal));
}

// A random legal game from fen, comparing at every position.
void random_game(const char* fen, uint32_t seed, int32_t plies) {
    std::mt19937 rng(seed);
    ASSERT_EQ(set_position_from_fen(pos, fen), 1) << fen;
    for (int32_t ply = 0; ply < plies; ply++) {
        compare_position(rng, std::string(fen) + " seed " + std::to_string(seed) + " ply " + std::to_string(ply));
        if (::testing::Test::HasFatalFailure()) return;
        std::vector<ScoredMove> list = plain::generate_moves();
        std::vector<Move> legal;
        for (const ScoredMove& sm : list)
            if (plain::make_move(sm.move)) {
                plain::unmake_move();
                legal.push_back(sm.move);
            }
        if (legal.empty() || pos.game_ply >= 300) return;
        pos.search_ply = 0;
        ASSERT_EQ(make_move(pos, legal[rng() % legal.size()]), 1);
        pos.search_ply = 0;
    }
}

TEST_F(FastPaths, RandomGamesAgreeWithThePlainRulesAndEvaluation) {
    uint32_t seed = 1;
    for (const char* fen : rules::perft_fens)
        for (int32_t game = 0; game < 6; game++) {
            random_game(fen, seed++, 120);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

// Placements no game reaches: missing or doubled kings, castling rights without their rook, an
// en-passant square with pawns beside it, crowded boards. The kept state must still
// follow the arrays exactly as the plain rules do (a castling rook that is not there included).
TEST_F(FastPaths, RandomPlacementsAgreeWithThePlainRulesAndEvaluation) {
    std::mt19937 rng(2026);
    for (int32_t n = 0; n < 1500; n++) {
        reset_board(pos);
        int32_t density = 8 + int32_t(rng() % 40);
        rules::scatter_pieces(rng, density);
        if (rng() % 2) {  // kings and rooks at home
            int32_t homes[6][3] = {{60, WHITE, P_KING}, {63, WHITE, P_ROOK}, {56, WHITE, P_ROOK},
                                   {4, BLACK, P_KING},  {7, BLACK, P_ROOK},  {0, BLACK, P_ROOK}};
            for (auto& h : homes)
                if (rng() % 4) {
                    pos.board_color[h[0]] = h[1];
                    pos.board_piece[h[0]] = h[2];
                }
        }
        pos.side_to_move = int32_t(rng() % 2);
        // A right whose king is not at home would move an empty square as the king, which
        // leaves a colour without a piece; rights without their rook are kept.
        pos.castle_rights = int32_t(rng() % 16);
        if (!(pos.board_color[60] == WHITE && pos.board_piece[60] == P_KING)) pos.castle_rights &= ~3;
        if (!(pos.board_color[4] == BLACK && pos.board_piece[4] == P_KING)) pos.castle_rights &= ~12;
        pos.ep_target = -1;
        if (rng() % 3 == 0) pos.ep_target = (pos.side_to_move == WHITE ? 16 : 40) + int32_t(rng() % 8);
        pos.halfmove_clock = int32_t(rng() % 60);
        pos.game_ply = 0;
        compute_position_key(pos);
        compare_position(rng, "placement " + std::to_string(n));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Perft with bulk counting at the last ply against make/unmake at every ply, including the
// castling and en-passant positions.
TEST_F(FastPaths, PerftBulkCountingAgreesWithMakeUnmakeCounting) {
    for (const char* fen : rules::perft_fens) {
        for (int32_t depth = 1; depth <= 3; depth++) {
            ASSERT_EQ(set_position_from_fen(pos, fen), 1);
            uint64_t plain_count = plain::perft(depth);
            ASSERT_EQ(set_position_from_fen(pos, fen), 1);
            EXPECT_EQ(perft(pos, depth), plain_count) << fen << " depth " << depth;
        }
    }
}

// The pick against the plain selection over whole selection sequences: ties, negative scores,
// the principal-variation bonus.
TEST_F(FastPaths, PickBestMoveAgreesWithThePlainSelection) {
    std::mt19937 rng(77);
    const int32_t palette[] = {-5, -1, 0, 0, 3, 5, 5, 9, 1000000, 1000040, 10000000, 11000035};
    for (int32_t n = 0; n < 3000; n++) {
        int32_t size = int32_t(rng() % 60);
        int32_t base = int32_t(rng() % 200);
        pos.search_ply = int32_t(rng() % 4);
        pos.ply_move_start[pos.search_ply] = base;
        pos.ply_move_start[pos.search_ply + 1] = base + size;
        std::vector<ScoredMove> reference;
        for (int32_t i = 0; i < size; i++) {
            int32_t score = rng() % 3 ? palette[rng() % 12] : int32_t(rng() % 100000) - 50;
            pos.move_stack[base + i] = {Move(i + 1), score};
            reference.push_back({Move(i + 1), score});
        }
        for (int32_t i = 0; i < size; i++) {
            pick_best_move(pos, base + i);
            plain::pick_best_move(reference, std::size_t(i));
        }
        ASSERT_EQ(list_text(ply_list()), list_text(reference)) << "case " << n;
    }
}

// The public entry points take a board written straight into the arrays as it stands, even
// when the kept state was left describing another position.
TEST_F(FastPaths, PublicEntryPointsFollowBoardsWrittenIntoTheArrays) {
    ASSERT_EQ(set_position_from_fen(pos, rules::perft_fens[1]), 1);
    // Write the start position straight into the arrays; the kept state still holds the old one.
    for (int32_t s = 0; s < 64; s++) {
        pos.board_color[s] = start_color[s];
        pos.board_piece[s] = start_piece[s];
    }
    pos.castle_rights = 15;
    pos.ep_target = -1;
    compute_position_key(pos);
    EXPECT_EQ(perft(pos, 3), 8902u);
    EXPECT_EQ(evaluate(pos, searcher.pawns), 0);
    for (int32_t s = 0; s < 64; s++) pos.board_color[s] = pos.board_piece[s] = VACANT;
    pos.board_color[60] = WHITE, pos.board_piece[60] = P_KING;
    pos.board_color[4] = BLACK, pos.board_piece[4] = P_KING;
    pos.board_color[12] = WHITE, pos.board_piece[12] = P_ROOK;
    EXPECT_EQ(king_in_check(pos, BLACK), 1);
    EXPECT_EQ(square_attacked(pos, 52, WHITE), 1);
    EXPECT_EQ(square_attacked(pos, 52, BLACK), 0);
    // The same position searched after a direct write and after set-up agree node for node.
    pos.side_to_move = BLACK, pos.castle_rights = 0, pos.game_ply = 0, pos.search_ply = 0;
    pos.halfmove_clock = 0;
    compute_position_key(pos);
    ASSERT_EQ(set_position_from_fen(pos, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1"), 1);  // kept state elsewhere
    for (int32_t s = 0; s < 64; s++) pos.board_color[s] = pos.board_piece[s] = VACANT;
    pos.board_color[60] = WHITE, pos.board_piece[60] = P_KING;
    pos.board_color[4] = BLACK, pos.board_piece[4] = P_KING;
    pos.board_color[12] = WHITE, pos.board_piece[12] = P_ROOK;
    pos.board_color[35] = BLACK, pos.board_piece[35] = P_QUEEN;
    pos.side_to_move = BLACK;
    compute_position_key(pos);
    SearchLimits limits;
    limits.depth = 3;
    limits.book = false;
    const SearchResult direct = run_search(searcher, pos, &session.book, limits, nullptr);
    ASSERT_EQ(set_position_from_fen(pos, "4k3/4R3/8/8/3q4/8/8/4K3 b - - 0 1"), 1);
    const SearchResult set_up = run_search(searcher, pos, &session.book, limits, nullptr);
    EXPECT_EQ(set_up.nodes, direct.nodes);
    EXPECT_EQ(set_up.move, direct.move);
}

}  // namespace
