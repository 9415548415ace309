// SPDX-License-Identifier: MIT
#include "support/plain_search.h"
#include "support/test_position.h"

#include <climits>
#include <cstring>

#include "position/movegen.h"
#include "search/search.h"
#include "support/plain_eval.h"
#include "support/plain_rules.h"

namespace plain {

using namespace orza;

int32_t abort_at_node = 0;

namespace {

int32_t root_game_ply;
std::vector<Move> line_at_abort;

void count_node() {
    searcher.node_count = int32_t(uint32_t(searcher.node_count) + 1u);
    if (abort_at_node != 0 && searcher.node_count == abort_at_node) {
        line_at_abort.clear();
        for (int32_t k = root_game_ply; k < pos.game_ply; k++) line_at_abort.push_back(pos.game_record[k].move);
        throw SearchAborted{};
    }
}

int32_t repetitions() {
    int32_t count = 0;
    for (int32_t k = pos.game_ply - pos.halfmove_clock < 0 ? 0 : pos.game_ply - pos.halfmove_clock; k < pos.game_ply;
         k++)
        if (pos.game_record[k].saved_position_key == pos.position_key) count++;
    return count;
}

void promote(std::vector<ScoredMove>& list) {
    Move target = searcher.pv_moves[0][pos.search_ply];
    for (ScoredMove& sm : list)
        if (sm.move == target) {
            searcher.pv_follow = true;
            sm.order_score = sm.order_score > INT32_MAX - 10000000 ? INT32_MAX : sm.order_score + 10000000;
            return;
        }
    searcher.pv_follow = false;
}

void update_line(Move m) {
    int32_t p = pos.search_ply;
    searcher.pv_moves[p][p] = m;
    for (int32_t j = p + 1; j < searcher.pv_lengths[p + 1]; j++) searcher.pv_moves[p][j] = searcher.pv_moves[p + 1][j];
    searcher.pv_lengths[p] = searcher.pv_lengths[p + 1];
}

}  // namespace

int32_t quiescence(int32_t alpha, int32_t beta) {
    count_node();
    searcher.pv_lengths[pos.search_ply] = pos.search_ply;
    if (pos.search_ply >= PLY_CAPACITY - 1) return evaluate();
    if (pos.game_ply >= GAME_RECORD_CAPACITY - 1) return evaluate();
    int32_t x = evaluate();
    if (x >= beta) return beta;
    if (x > alpha) alpha = x;
    std::vector<ScoredMove> list = generate_captures();
    if (searcher.pv_follow) promote(list);
    for (std::size_t i = 0; i < list.size(); i++) {
        pick_best_move(list, i);
        Move m = list[i].move;
        if (!make_move(m)) continue;
        int32_t score = -quiescence(-beta, -alpha);
        unmake_move();
        if (score > alpha) {
            if (score >= beta) return beta;
            alpha = score;
            update_line(m);
        }
    }
    return alpha;
}

int32_t alpha_beta(int32_t alpha, int32_t beta, int32_t depth) {
    if (depth == 0) return quiescence(alpha, beta);
    count_node();
    searcher.pv_lengths[pos.search_ply] = pos.search_ply;
    if (pos.search_ply > 0) {
        if (repetitions() != 0) return 0;
        if (pos.search_ply >= PLY_CAPACITY - 1) return evaluate();
    }
    if (pos.game_ply >= GAME_RECORD_CAPACITY - 1) return evaluate();
    int32_t in_check = king_in_check(pos.side_to_move);
    if (in_check) depth++;
    std::vector<ScoredMove> list = generate_moves();
    if (searcher.pv_follow) promote(list);
    bool any_legal = false;
    for (std::size_t i = 0; i < list.size(); i++) {
        pick_best_move(list, i);
        Move m = list[i].move;
        if (!make_move(m)) continue;
        any_legal = true;
        int32_t score = -alpha_beta(-beta, -alpha, depth - 1);
        unmake_move();
        if (score > alpha) {
            searcher.history[move_from(m)][move_to(m)] += depth;
            if (score >= beta) return beta;
            alpha = score;
            update_line(m);
        }
    }
    if (!any_legal) return in_check ? -10000 + pos.search_ply : 0;
    if (pos.halfmove_clock >= 100) return 0;
    return alpha;
}

SearchResult run_search(int32_t depth_limit) {
    SearchResult result{{}, false, {}};
    pos.search_ply = 0;
    searcher.node_count = 0;
    root_game_ply = pos.game_ply;
    std::memset(searcher.pv_moves, 0, sizeof searcher.pv_moves);
    std::memset(searcher.history, 0, sizeof searcher.history);
    try {
        for (int32_t depth = 1; depth <= depth_limit; depth++) {
            searcher.pv_follow = true;
            int32_t score = alpha_beta(-10000, 10000, depth);
            result.iterations.push_back({depth,
                                         score,
                                         searcher.node_count,
                                         {searcher.pv_moves[0], searcher.pv_moves[0] + searcher.pv_lengths[0]}});
            if (score > 9000 || score < -9000) break;
        }
    } catch (const SearchAborted&) {
        result.aborted = true;
        result.line_at_abort = line_at_abort;
        while (pos.search_ply != 0) unmake_move();
    }
    return result;
}

}  // namespace plain
