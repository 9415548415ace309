// SPDX-License-Identifier: MIT
// The structures that let the search skip work, against the plain computations: the legality
// test that makes no move, the evaluation frames that evaluate a position one move on without
// making the move, and the whole search (children that stand pat counted without being made)
// against the plain search of tests/support, iteration by iteration and at clock aborts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "book/book.h"
#include "eval/eval.h"
#include "frontend/bench.h"
#include "position/attacks.h"
#include "position/board.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movetext.h"
#include "search/search.h"
#include "support/engine_test.h"
#include "support/plain_eval.h"
#include "support/plain_rules.h"
#include "support/plain_search.h"
#include "support/rules_helpers.h"
#include "support/test_position.h"

namespace {

using namespace orza;
using SpeedStructures = enginetest::EngineTest;

bool ordinary(Move m) { return !(move_bits(m) & (MB_CASTLE | MB_EN_PASSANT)); }

std::vector<ScoredMove> ply_list() {
    return std::vector<ScoredMove>(pos.move_stack + pos.ply_move_start[pos.search_ply],
                                   pos.move_stack + pos.ply_move_start[pos.search_ply + 1]);
}

// The legal moves of the position (plain rules), for random games.
std::vector<Move> legal_moves() {
    std::vector<Move> legal;
    for (const ScoredMove& sm : plain::generate_moves())
        if (plain::make_move(sm.move)) {
            plain::unmake_move();
            legal.push_back(sm.move);
        }
    return legal;
}

// Plays a random legal game from each start position and calls check at every position, with
// the derived state in step and search_ply 0.
template <typename Check>
void over_random_games(uint32_t seed, int32_t games_per_start, int32_t plies, Check check) {
    std::mt19937 rng(seed);
    for (const char* fen : rules::perft_fens)
        for (int32_t game = 0; game < games_per_start; game++) {
            ASSERT_EQ(set_position_from_fen(pos, fen), 1) << fen;
            for (int32_t ply = 0; ply < plies; ply++) {
                pos.search_ply = 0;
                pos.ply_move_start[0] = 0;
                sync_board_state(pos);
                check(std::string(fen) + " game " + std::to_string(game) + " ply " + std::to_string(ply), rng);
                if (::testing::Test::HasFatalFailure()) return;
                std::vector<Move> legal = legal_moves();
                if (legal.empty() || pos.game_ply >= 300) break;
                ASSERT_EQ(make_move(pos, legal[rng() % legal.size()]), 1);
            }
        }
}

// Boards no game reaches: missing or doubled kings, crowded boards, en-passant squares with
// anything beside them.
template <typename Check>
void over_random_placements(uint32_t seed, int32_t count, Check check) {
    std::mt19937 rng(seed);
    for (int32_t n = 0; n < count; n++) {
        reset_board(pos);
        int32_t density = 8 + int32_t(rng() % 40);
        rules::scatter_pieces(rng, density);
        pos.side_to_move = int32_t(rng() % 2);
        pos.castle_rights = 0;
        pos.ep_target = rng() % 3 == 0 ? (pos.side_to_move == WHITE ? 16 : 40) + int32_t(rng() % 8) : -1;
        pos.halfmove_clock = 0;
        pos.game_ply = 0;
        pos.search_ply = 0;
        pos.ply_move_start[0] = 0;
        compute_position_key(pos);
        sync_board_state(pos);
        check("placement " + std::to_string(n), rng);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// The legality test without a move made agrees with make_move on every ordinary move, and
// make_legal_move leaves what make_move_synced leaves.
void check_legality(const std::string& where) {
    SCOPED_TRACE(where);
    generate_moves_synced(pos);
    const std::vector<ScoredMove> list = ply_list();
    const uint64_t verify = pieces_to_verify(pos);
    for (const ScoredMove& sm : list) {
        if (!ordinary(sm.move)) continue;
        rules::Snapshot before = rules::snapshot();
        int32_t plain_result = plain::make_move(sm.move);
        if (plain_result) plain::unmake_move();
        sync_board_state(pos);
        ASSERT_EQ(ordinary_move_is_legal(pos, sm.move, verify), plain_result == 1) << move_to_text(sm.move);
        if (!plain_result) continue;
        ASSERT_EQ(make_move_synced(pos, sm.move), 1);
        rules::Snapshot by_test = rules::snapshot();
        uint64_t colors[2] = {pos.color_bits[WHITE], pos.color_bits[BLACK]};
        uint64_t pieces[6];
        std::memcpy(pieces, pos.piece_bits, sizeof pieces);
        uint32_t key = pos.board_key;
        unmake_move(pos);
        make_legal_move(pos, sm.move);
        EXPECT_EQ(rules::differences(rules::snapshot(), by_test), "") << move_to_text(sm.move);
        EXPECT_TRUE(colors[WHITE] == pos.color_bits[WHITE] && colors[BLACK] == pos.color_bits[BLACK] &&
                    std::memcmp(pieces, pos.piece_bits, sizeof pieces) == 0 && key == pos.board_key)
            << "derived state after " << move_to_text(sm.move);
        unmake_move(pos);
        ASSERT_EQ(rules::differences(rules::snapshot(), before), "") << move_to_text(sm.move);
    }
}

// The slider attack tables against walking each direction on the 10 x 12 board: for every
// square, every occupancy of the slider's lines (with random squares off them), and random
// boards, sparse and dense.
TEST_F(SpeedStructures, SliderAttackTablesAgreeWithWalkingTheRays) {
    std::mt19937_64 rng(71);
    auto walk = [](int32_t s, int32_t piece, uint64_t occupied) {
        uint64_t attacks = 0;
        for (int32_t i = 0; i < piece_step_count[piece]; i++)
            for (int32_t n = s;;) {
                n = padded_board[padded_index[n] + piece_steps[piece][i]];
                if (n == -1) break;
                attacks |= uint64_t(1) << n;
                if (occupied >> n & 1) break;
            }
        return attacks;
    };
    auto table = [](int32_t s, int32_t piece, uint64_t occupied) {
        return piece == P_ROOK ? rook_attacks(s, occupied) : bishop_attacks(s, occupied);
    };
    for (int32_t s = 0; s < 64; s++)
        for (int32_t piece : {P_BISHOP, P_ROOK}) {
            const uint64_t lines = walk(s, piece, 0);
            uint64_t subset = 0;
            do {
                const uint64_t occupied = subset | (rng() & rng() & ~lines);
                ASSERT_EQ(table(s, piece, occupied), walk(s, piece, occupied)) << "piece " << piece << " on " << s;
                subset = (subset - lines) & lines;  // the next subset of the lines
            } while (subset);
            for (int32_t n = 0; n < 1000; n++) {
                uint64_t occupied = n == 0       ? ~uint64_t(0)
                                    : n % 3 == 0 ? rng() & rng() & rng()
                                    : n % 3 == 1 ? rng() & rng()
                                                 : rng();
                ASSERT_EQ(table(s, piece, occupied), walk(s, piece, occupied)) << "piece " << piece << " on " << s;
            }
        }
}

TEST_F(SpeedStructures, LegalityWithoutMakingAgreesWithMakeMove) {
    over_random_games(11, 4, 100, [](const std::string& where, std::mt19937&) { check_legality(where); });
    over_random_placements(12, 1500, [](const std::string& where, std::mt19937&) { check_legality(where); });
}

std::string frame_text(const EvalFrame& f) {
    std::string out;
    for (int32_t c = 0; c < 2; c++)
        out += "total " + std::to_string(f.total[c]) + " material " + std::to_string(f.material[c]) + " pawns " +
               std::to_string(f.pawn_score[c]) + " rooks " + std::to_string(f.rook_score[c]) + " kings " +
               std::to_string(f.king_score[c]) + " placement " + std::to_string(f.pawns[c]) + "; ";
    return out;
}

// Evaluates every ordinary move of the position from frame (the position's frame, however it
// was worked out) against the plain evaluation of the position the move leaves, and the child
// frame against the frame worked out there from scratch; then walks on down a random move with
// the child frame, as the search does, to the given depth.
void check_frames(const EvalFrame& frame, int32_t depth, std::mt19937& rng, const std::string& where) {
    generate_moves_synced(pos);
    const std::vector<ScoredMove> list = ply_list();
    // Every child from the frame first, before anything else looks pawn placements up.
    std::vector<Move> moves;
    std::vector<int32_t> values;
    std::vector<EvalFrame> children;
    for (const ScoredMove& sm : list) {
        if (!ordinary(sm.move)) continue;
        EvalFrame child;
        values.push_back(evaluate_child(pos, searcher.pawns, frame, sm.move, child));
        ASSERT_EQ(evaluate_child_value(pos, searcher.pawns, frame, sm.move), values.back())
            << where << " " << move_to_text(sm.move);
        if ((move_bits(sm.move) & (MB_PAWN | MB_CAPTURE | MB_PROMOTE)) == MB_PAWN) {
            ASSERT_LE(evaluate_child_floor(pos, frame, sm.move), values.back())
                << where << " " << move_to_text(sm.move);
        }
        moves.push_back(sm.move);
        children.push_back(child);
    }
    ASSERT_EQ(frame_text(frame), [] {
        EvalFrame f;
        evaluate_frame(pos, searcher.pawns, f);
        return frame_text(f);
    }()) << where;
    std::vector<Move> walk;
    std::vector<EvalFrame> walk_frames;
    for (size_t i = 0; i < moves.size(); i++) {
        // Legal or not, the move is played without the king test.
        make_legal_move(pos, moves[i]);
        EvalFrame scratch;
        int32_t from_scratch = evaluate_frame(pos, searcher.pawns, scratch);
        int32_t reference = plain::evaluate();
        bool legal = !king_in_check_synced(pos, pos.side_to_move ^ 1);
        unmake_move(pos);
        ASSERT_EQ(values[i], reference) << where << " " << move_to_text(moves[i]);
        ASSERT_EQ(from_scratch, reference) << where << " " << move_to_text(moves[i]);
        ASSERT_EQ(frame_text(children[i]), frame_text(scratch)) << where << " " << move_to_text(moves[i]);
        if (legal) walk.push_back(moves[i]), walk_frames.push_back(children[i]);
    }
    if (depth == 0 || walk.empty() || pos.search_ply + 1 >= PLY_CAPACITY) return;
    size_t k = rng() % walk.size();
    make_legal_move(pos, walk[k]);
    check_frames(walk_frames[k], depth - 1, rng, where + " " + move_to_text(walk[k]));
    unmake_move(pos);
}

TEST_F(SpeedStructures, EvaluationFramesAgreeWithThePlainEvaluation) {
    auto check = [](const std::string& where, std::mt19937& rng) {
        EvalFrame frame;
        ASSERT_EQ(evaluate_frame(pos, searcher.pawns, frame), plain::evaluate()) << where;
        check_frames(frame, 4, rng, where);
    };
    over_random_games(21, 4, 100, check);
    over_random_placements(22, 1500, check);
}

// A frame outlives changes to the pawn table: another placement may take its entry's slot
// before the frame is used, as happens when the search evaluates other subtrees in between.
TEST_F(SpeedStructures, EvaluationFramesSurviveTheirPawnEntriesBeingReplaced) {
    std::mt19937 rng(31);
    for (const char* fen : rules::perft_fens) {
        ASSERT_EQ(set_position_from_fen(pos, fen), 1);
        pos.search_ply = 0;
        pos.ply_move_start[0] = 0;
        sync_board_state(pos);
        EvalFrame frame;
        evaluate_frame(pos, searcher.pawns, frame);
        rules::Snapshot position = rules::snapshot();
        // Many other pawn placements through the table (the frame's slot among them).
        for (int32_t n = 0; n < 100000; n++) {
            for (int32_t s = 8; s < 56; s++)
                if (pos.board_piece[s] == P_PAWN) pos.board_color[s] = pos.board_piece[s] = VACANT;
            for (int32_t s = 8; s < 56; s++)
                if (pos.board_color[s] == VACANT && rng() % 6 == 0)
                    pos.board_color[s] = int32_t(rng() % 2), pos.board_piece[s] = P_PAWN;
            evaluate(pos, searcher.pawns);
            rules::restore(position);
        }
        sync_board_state(pos);
        check_frames(frame, 0, rng, fen);
        if (HasFatalFailure()) return;
    }
}

// The selection over its copy of the scores against the plain pick, over whole selection
// sequences: ties, scores below 0, the line bonus, lists of every length up to past a hundred.
TEST_F(SpeedStructures, SelectionAgreesWithThePlainPick) {
    std::mt19937 rng(51);
    const int32_t palette[] = {-7, -1, 0, 0, 0, 2, 5, 5, 9, 999995, 1000040, 10000000, INT32_MAX};
    for (int32_t n = 0; n < 4000; n++) {
        const int32_t size = int32_t(rng() % 120), base = int32_t(rng() % 300);
        pos.search_ply = int32_t(rng() % 8);
        pos.ply_move_start[pos.search_ply] = base;
        pos.ply_move_start[pos.search_ply + 1] = base + size;
        std::vector<ScoredMove> reference;
        for (int32_t i = 0; i < size; i++) {
            int32_t score = rng() % 4 ? palette[rng() % 13] : int32_t(rng() % 2000) - 100;
            pos.move_stack[base + i] = {Move(i + 1), score};
            reference.push_back({Move(i + 1), score});
        }
        // Earlier, longer lists leave their scores past this one, which must not count.
        start_selection(pos);
        for (int32_t i = 0; i < size; i++) {
            select_move(pos, base + i);
            plain::pick_best_move(reference, std::size_t(i));
        }
        for (int32_t i = 0; i < size; i++)
            ASSERT_TRUE(pos.move_stack[base + i].move == reference[size_t(i)].move &&
                        pos.move_stack[base + i].order_score == reference[size_t(i)].order_score)
                << "case " << n << " entry " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// The search against the plain search.

struct EngineRun {
    std::vector<plain::Iteration> iterations;
    std::vector<Move> line_at_abort;
};

EngineRun* engine_run = nullptr;
int32_t engine_abort_at = 0;

void record_iteration(const SearchRecord& r) {
    engine_run->iterations.push_back(
        {r.depth, r.score, int32_t(r.nodes), {r.line.moves, r.line.moves + r.line.length}});
}

int32_t root_game_ply = 0;

bool poll_abort() {
    if (engine_abort_at == 0 || searcher.node_count < engine_abort_at) return false;
    for (int32_t k = root_game_ply; k < pos.game_ply; k++) engine_run->line_at_abort.push_back(pos.game_record[k].move);
    return true;
}

std::string line_text(const std::vector<Move>& line) {
    std::string out;
    for (Move m : line) out += std::string(" ") + move_to_text(m);
    return out;
}

std::string iterations_text(const std::vector<plain::Iteration>& iterations) {
    std::string out;
    for (const plain::Iteration& it : iterations)
        out += std::to_string(it.depth) + " " + std::to_string(it.nodes) + " " + std::to_string(it.score) +
               line_text(it.line) + "\n";
    return out;
}

// Searches the position set up by setup() with the engine and with the plain search, to depth,
// ending both at node abort_at (0: not at all), and compares what each left behind.
template <typename Setup>
void compare_searches(Setup setup, int32_t depth, int32_t abort_at, const std::string& where) {
    SCOPED_TRACE(where + " abort at " + std::to_string(abort_at));
    setup();
    rules::Snapshot before = rules::snapshot();
    EngineRun run;
    engine_run = &run;
    engine_abort_at = abort_at;
    root_game_ply = pos.game_ply;
    const SearchReporter reporter = {nullptr, record_iteration, false, nullptr};
    SearchLimits limits;
    limits.depth = depth;
    limits.book = false;
    limits.poll = poll_abort;
    const SearchResult result = run_search(searcher, pos, &session.book, limits, &reporter);
    const int32_t engine_nodes = int32_t(result.nodes);
    const bool engine_aborted = !result.completed;
    std::vector<Move> engine_pv(&searcher.pv_moves[0][0], &searcher.pv_moves[0][0] + PLY_CAPACITY * PLY_CAPACITY);
    std::vector<int32_t> engine_history(&searcher.history[0][0], &searcher.history[0][0] + 64 * 64);
    const bool engine_follow = searcher.pv_follow;
    ASSERT_EQ(rules::differences(rules::snapshot(), before), "");

    setup();
    plain::abort_at_node = abort_at;
    plain::SearchResult reference = plain::run_search(depth);
    plain::abort_at_node = 0;
    ASSERT_EQ(rules::differences(rules::snapshot(), before), "");

    EXPECT_EQ(iterations_text(run.iterations), iterations_text(reference.iterations));
    EXPECT_EQ(engine_nodes, searcher.node_count);
    EXPECT_EQ(engine_aborted, reference.aborted);
    EXPECT_EQ(line_text(run.line_at_abort), line_text(reference.line_at_abort));
    EXPECT_TRUE(engine_pv ==
                std::vector<Move>(&searcher.pv_moves[0][0], &searcher.pv_moves[0][0] + PLY_CAPACITY * PLY_CAPACITY));
    EXPECT_TRUE(engine_history == std::vector<int32_t>(&searcher.history[0][0], &searcher.history[0][0] + 64 * 64));
    EXPECT_EQ(engine_follow, searcher.pv_follow);
}

TEST_F(SpeedStructures, SearchAgreesWithThePlainSearch) {
    for (const char* fen : rules::perft_fens)
        compare_searches([fen] { ASSERT_EQ(set_position_from_fen(pos, fen), 1); }, 4, 0, fen);
    compare_searches([] { setup_benchmark_position(); }, 4, 0, "benchmark position");
    // Positions from random games, with their game records (repetitions, the fifty-move rule).
    std::mt19937 rng(41);
    for (int32_t game = 0; game < 12; game++) {
        std::vector<Move> moves;
        ASSERT_EQ(set_position_from_fen(pos, rules::perft_fens[game % 7]), 1);
        int32_t plies = 10 + int32_t(rng() % 60);
        for (int32_t ply = 0; ply < plies; ply++) {
            std::vector<Move> legal = legal_moves();
            if (legal.empty()) break;
            Move m = legal[rng() % legal.size()];
            moves.push_back(m);
            ASSERT_EQ(plain::make_move(m), 1);
        }
        const char* fen = rules::perft_fens[game % 7];
        auto replay = [fen, moves] {
            ASSERT_EQ(set_position_from_fen(pos, fen), 1);
            for (Move m : moves) ASSERT_EQ(make_move(pos, m), 1);
            pos.search_ply = 0;
        };
        compare_searches(replay, 3 + game % 2, 0, std::string(fen) + " game " + std::to_string(game));
        if (HasFatalFailure()) return;
    }
}

// One search from a history table written beforehand, with quiet scores above those of the
// captures, promotions and castling candidates (where the first move must not be taken from the
// capture list alone), against the plain search from the same table.
TEST_F(SpeedStructures, SearchFromAWrittenHistoryAgreesWithThePlainSearch) {
    std::mt19937 rng(61);
    for (int32_t n = 0; n < 24; n++) {
        const char* fen = rules::perft_fens[n % 7];
        std::vector<int32_t> table(64 * 64);
        for (int32_t& h : table) {
            uint32_t r = uint32_t(rng() % 100);
            h = r < 70 ? 0 : r < 90 ? int32_t(rng() % 50) : 999990 + int32_t(rng() % 60);
        }
        auto run = [&](bool engine) {
            EXPECT_EQ(set_position_from_fen(pos, fen), 1);
            std::memcpy(searcher.history, table.data(), sizeof searcher.history);
            std::memset(searcher.pv_moves, 0, sizeof searcher.pv_moves);
            searcher.pv_follow = false;
            searcher.node_count = 0;
            pos.search_ply = 0;
            searcher.stop_ms = int32_t(uint32_t(searcher.clock()) + uint32_t(UNLIMITED_TIME_MS));  // no deadline
            return engine ? alpha_beta(searcher, pos, -10000, 10000, 3) : plain::alpha_beta(-10000, 10000, 3);
        };
        const int32_t score = run(true);
        const int32_t nodes = searcher.node_count;
        std::vector<int32_t> history(&searcher.history[0][0], &searcher.history[0][0] + 64 * 64);
        std::vector<Move> line(searcher.pv_moves[0], searcher.pv_moves[0] + searcher.pv_lengths[0]);
        EXPECT_EQ(run(false), score) << fen << " case " << n;
        EXPECT_EQ(searcher.node_count, nodes) << fen << " case " << n;
        EXPECT_TRUE(history == std::vector<int32_t>(&searcher.history[0][0], &searcher.history[0][0] + 64 * 64));
        EXPECT_EQ(line_text(line),
                  line_text(std::vector<Move>(searcher.pv_moves[0], searcher.pv_moves[0] + searcher.pv_lengths[0])));
    }
}

// The clock check at every 1024th node ends both searches at the same node, on the same board
// and with the same tables, wherever in the tree that node lies.
TEST_F(SpeedStructures, SearchAbortsAtTheSameNodeAsThePlainSearch) {
    for (int32_t k = 1; k <= 40; k += 3) {
        compare_searches([] { setup_benchmark_position(); }, 5, k * 1024, "benchmark position");
        compare_searches([] { ASSERT_EQ(set_position_from_fen(pos, rules::perft_fens[1]), 1); }, 5, k * 1024,
                         rules::perft_fens[1]);
        if (HasFatalFailure()) return;
    }
}

// Positions whose sums pass the evaluation's bound (crowds of queens), where every shortcut must
// give the bounded value: the frames and child values against the plain evaluation, and the
// search against the plain search.
const char* const beyond_the_bound[] = {
    "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",
    "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 b - - 0 1",
    "qqqqkqqq/qqqqqqqq/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1",
    "7k/8/8/8/QQQQ4/QQQQ4/QQQQ4/QQQK4 b - - 0 1",
};

TEST_F(SpeedStructures, EvaluationAndSearchBeyondTheBound) {
    std::mt19937 rng(71);
    for (const char* fen : beyond_the_bound) {
        ASSERT_EQ(set_position_from_fen(pos, fen), 1) << fen;
        pos.search_ply = 0;
        sync_board_state(pos);
        EvalFrame frame;
        const int32_t value = evaluate_frame(pos, searcher.pawns, frame);
        EXPECT_EQ(value, plain::evaluate()) << fen;
        EXPECT_EQ(std::abs(value), EVAL_BOUND) << fen;
        for (int32_t walk = 0; walk < 20; walk++) check_frames(frame, 3, rng, fen);
        if (HasFatalFailure()) return;
        compare_searches([fen] { ASSERT_EQ(set_position_from_fen(pos, fen), 1); }, 2, 0, fen);
    }
}

}  // namespace
