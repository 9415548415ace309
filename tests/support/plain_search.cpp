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
    node_count = int32_t(uint32_t(node_count) + 1u);
    if (abort_at_node != 0 && node_count == abort_at_node) {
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
    Move target = pv_moves[0][pos.search_ply];
    for (ScoredMove& sm : list)
        if (sm.move == target) {
            pv_follow = true;
            sm.order_score = sm.order_score > INT32_MAX - 10000000 ? INT32_MAX : sm.order_score + 10000000;
            return;
        }
    pv_follow = false;
}

void update_line(Move m) {
    int32_t p = pos.search_ply;
    pv_moves[p][p] = m;
    for (int32_t j = p + 1; j < pv_lengths[p + 1]; j++) pv_moves[p][j] = pv_moves[p + 1][j];
    pv_lengths[p] = pv_lengths[p + 1];
}

}  // namespace

int32_t quiescence(int32_t alpha, int32_t beta) {
    count_node();
    pv_lengths[pos.search_ply] = pos.search_ply;
    if (pos.search_ply >= PLY_CAPACITY - 1) return evaluate();
    if (pos.game_ply >= GAME_RECORD_CAPACITY - 1) return evaluate();
    int32_t x = evaluate();
    if (x >= beta) return beta;
    if (x > alpha) alpha = x;
    std::vector<ScoredMove> list = generate_captures();
    if (pv_follow) promote(list);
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
    pv_lengths[pos.search_ply] = pos.search_ply;
    if (pos.search_ply > 0) {
        if (repetitions() != 0) return 0;
        if (pos.search_ply >= PLY_CAPACITY - 1) return evaluate();
    }
    if (pos.game_ply >= GAME_RECORD_CAPACITY - 1) return evaluate();
    int32_t in_check = king_in_check(pos.side_to_move);
    if (in_check) depth++;
    std::vector<ScoredMove> list = generate_moves();
    if (pv_follow) promote(list);
    bool any_legal = false;
    for (std::size_t i = 0; i < list.size(); i++) {
        pick_best_move(list, i);
        Move m = list[i].move;
        if (!make_move(m)) continue;
        any_legal = true;
        int32_t score = -alpha_beta(-beta, -alpha, depth - 1);
        unmake_move();
        if (score > alpha) {
            history_scores[move_from(m)][move_to(m)] += depth;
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
    node_count = 0;
    root_game_ply = pos.game_ply;
    std::memset(pv_moves, 0, sizeof pv_moves);
    std::memset(history_scores, 0, sizeof history_scores);
    try {
        for (int32_t depth = 1; depth <= depth_limit; depth++) {
            pv_follow = true;
            int32_t score = alpha_beta(-10000, 10000, depth);
            result.iterations.push_back({depth, score, node_count, {pv_moves[0], pv_moves[0] + pv_lengths[0]}});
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
