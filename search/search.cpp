// SPDX-License-Identifier: MIT
// Iterative deepening, alpha-beta, quiescence and move ordering.
#include "search/search.h"

#include <cstring>
#include <utility>

#include "book/book.h"
#include "eval/eval.h"
#include "position/attacks.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"

namespace orza {

namespace {

bool passed_over(const Searcher& s, Move m) {
    for (int32_t k = 0; k < s.passed_count; k++)
        if (s.passed_moves[k] == m) return true;
    return false;
}

}  // namespace

namespace {

constexpr int32_t LAST_PLY = PLY_CAPACITY - 1;
constexpr int32_t LAST_GAME_PLY = GAME_RECORD_CAPACITY - 1;

// Sums that would pass the 32-bit range (only at absurd depth limits) stop at its edge.
inline int32_t saturating_add(int32_t a, int32_t b) {
    int32_t sum;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT32_MAX : INT32_MIN;
    return sum;
}

// Counts a node of either search and looks at the clock every CLOCK_CHECK_INTERVAL nodes; true
// when the search stops there.
inline bool count_node(Searcher& s) {
    s.node_count = int32_t(uint32_t(s.node_count) + 1u);
    return (uint32_t(s.node_count) & CLOCK_CHECK_MASK) == 0 && check_clock(s);
}

// Makes the move at ply p the head of the line, followed by the line of ply p + 1.
inline void update_line(Searcher& s, Position& pos, Move m) {
    int32_t p = pos.search_ply;
    s.pv_moves[p][p] = m;
    for (int32_t j = p + 1; j < s.pv_lengths[p + 1]; j++) s.pv_moves[p][j] = s.pv_moves[p + 1][j];
    s.pv_lengths[p] = s.pv_lengths[p + 1];
}

}  // namespace

bool check_clock(Searcher& s) {
    if (s.node_count == 0) s.node_wraps++;
    int32_t now = s.clock();
    bool expired = int32_t(uint32_t(now) - uint32_t(s.stop_ms)) >= 0;
    if (s.limits_now.nodes >= 0 && uint32_t(s.node_count) >= uint64_t(s.limits_now.nodes)) expired = true;
    // The waiting lines are looked at even when a limit has run out: a front end answers some
    // at once ("isready") whatever else waits.
    if (s.limits_now.poll && s.limits_now.poll()) expired = true;
    if (s.limits_now.stop_flag && s.limits_now.stop_flag->load(std::memory_order_relaxed)) expired = true;
    if (expired) s.aborted = true;
    return s.aborted;
}

void set_search_deadline(Searcher& s, int32_t budget_ms) {
    // A negative budget has already run out. Taken as it stands, the most negative one
    // (-2147483648, "st -2147484") would put the deadline 2^31 ms ahead in wrapping time.
    int32_t budget = budget_ms < 0 ? 0 : budget_ms;
    s.stop_ms = int32_t(uint32_t(s.clock()) + uint32_t(budget));
}

bool limit_running_search(Searcher& s, const SearchLimits& limits) {
    if (!s.searching) return false;
    s.limits_now.depth = limits.depth;
    s.limits_now.nodes = limits.nodes;
    s.limits_now.soft_ms = limits.soft_ms;
    s.limits_now.hard_ms = limits.hard_ms;
    s.soft_from_ms = s.clock();
    set_search_deadline(s, s.hard_deadline && limits.hard_ms >= 0 ? limits.hard_ms : limits.budget_ms);
    return s.iteration_depth > limits.depth;
}

int64_t search_nodes(const Searcher& s) { return int64_t(uint64_t(s.node_wraps) << 32 | uint32_t(s.node_count)); }

SearchProgress search_progress(const Searcher& s) {
    return {s.iteration_depth, search_nodes(s), s.root_moves_begun, s.root_move_now};
}

void promote_pv_move(Searcher& s, Position& pos) {
    int32_t p = pos.search_ply;
    Move target = s.pv_moves[0][p];
    for (int32_t i = pos.ply_move_start[p]; i < pos.ply_move_start[p + 1]; i++) {
        if (pos.move_stack[i].move == target) {
            s.pv_follow = true;
            pos.move_stack[i].order_score = saturating_add(pos.move_stack[i].order_score, 10000000);
            return;
        }
    }
    s.pv_follow = false;
}

void pick_best_move(Position& pos, int32_t i) {
    int32_t end = pos.ply_move_start[pos.search_ply + 1];
    int32_t best = i, best_score = -1;
    for (int32_t j = i; j < end; j++) {
        if (pos.move_stack[j].order_score > best_score) {
            best = j;
            best_score = pos.move_stack[j].order_score;
        }
    }
    ScoredMove t = pos.move_stack[i];
    pos.move_stack[i] = pos.move_stack[best];
    pos.move_stack[best] = t;
}

namespace {

// Whether a capture-search child that stands pat can be counted without being made: it would
// count its node, start its line empty and return its beta, and nothing else. Below the
// capacity limits it returns by standing pat exactly when its evaluation reaches its beta;
// its node must not be one the clock is read at, which must happen on the board of that node.
inline bool child_may_stay_unmade(Searcher& s, Position& pos) {
    return pos.search_ply + 1 < LAST_PLY && pos.game_ply + 1 < LAST_GAME_PLY &&
           ((uint32_t(s.node_count) + 1u) & CLOCK_CHECK_MASK) != 0;
}

// Counts the child node of a move that is not made (the node stays at the parent).
inline void count_unmade_child(Searcher& s, Position& pos) {
    s.node_count = int32_t(uint32_t(s.node_count) + 1u);
    s.pv_lengths[pos.search_ply + 1] = pos.search_ply + 1;
}

inline void raise_history(Searcher& s, Move m, int32_t depth) {
    int32_t& h = s.history[move_from(m)][move_to(m)];
    h = saturating_add(h, depth);
    if (h > s.history_ceiling) s.history_ceiling = h;
}

// A child's score at a node of the given depth: one above alpha raises the history of m, and
// either cuts the node off (true) or becomes alpha, with m at the head of the line.
inline bool cuts_off(Searcher& s, Position& pos, Move m, int32_t score, int32_t depth, int32_t& alpha, int32_t beta) {
    if (score <= alpha) return false;
    raise_history(s, m, depth);
    if (score >= beta) return true;
    alpha = score;
    update_line(s, pos, m);
    return false;
}

// The move a depth-1 node's pick takes first, found from its capture list without generating
// the rest, when it is a capture or a castling candidate scored as one (destination occupied)
// and outscores history_ceiling: then it is the highest score of the full list, and ties keep
// the order the two lists share (captures, castling, en passant). NO_MOVE when it is not known.
Move staged_first_move(Searcher& s, Position& pos) {
    generate_captures_synced(pos);
    const int32_t first = pos.ply_move_start[pos.search_ply], end = pos.ply_move_start[pos.search_ply + 1];
    Move best = NO_MOVE;
    int32_t best_score = -1;
    int32_t j = first;
    for (; j < end && !(move_bits(pos.move_stack[j].move) & MB_EN_PASSANT); j++)
        if (pos.move_stack[j].order_score > best_score)
            best = pos.move_stack[j].move, best_score = pos.move_stack[j].order_score;
    for (int32_t side = 0; pos.castle_rights && side < 2; side++) {
        const CastleRule& rule = castle_rules[2 * pos.side_to_move + side];
        if (!(pos.castle_rights & rule.right)) continue;
        const int32_t king = rule.king_from, to = rule.king_to;
        if (pos.board_color[to] == VACANT) continue;  // scored from the history
        const int32_t score = capture_order_score(pos.board_piece[to], pos.board_piece[king]);
        if (score > best_score) best = make_move_word(king, to, 0, MB_CASTLE), best_score = score;
    }
    for (; j < end; j++)
        if (pos.move_stack[j].order_score > best_score)
            best = pos.move_stack[j].move, best_score = pos.move_stack[j].order_score;
    return best_score > s.history_ceiling ? best : NO_MOVE;
}

// A depth-1 node below the root that has tried SETTLE_AFTER moves without a cut-off works out
// the children of all its remaining moves at once: for each list entry, whether its move is
// illegal, castling or en passant (made to be tried), or legal with its child's evaluation
// (kept with the entry through the selection's exchanges). The remaining moves still to be made
// are those whose child would not stand pat at the node's alpha, and castling and en passant;
// once there are none, every remaining legal move would only be counted, and is, all at once.
// Any count gives the same search, node for node; six is the one measured to take the fewest
// instructions. Settling costs a pass over all the remaining moves, which pays once enough of
// them would otherwise be tried one at a time, while the first moves of the ordered list are
// the likeliest to cut the node off. Bench instructions a node by count (callgrind): 1: 537.6,
// 2: 523.3, 3: 516.2, 4: 513.3, 5: 510.4, 6: 509.8, 7: 510.1, 8: 512.1, 10: 516.4, 12: 521.5,
// 16: 531.5, never settling: 576.5.
constexpr int32_t SETTLE_AFTER = 6;
enum : uint8_t { CHILD_ILLEGAL, CHILD_SPECIAL, CHILD_EVALUATED, CHILD_STANDS_PAT };

// A pawn's advance whose child's evaluation has a floor at least -alpha stands pat without its
// evaluation being worked out (CHILD_STANDS_PAT): alpha only rises.
// Returns the entries still to be made; legal: the legal entries.
inline int32_t settle_children(Searcher& s, Position& pos, const EvalFrame& frame, uint64_t verify, int32_t first,
                               int32_t end, int32_t alpha, int32_t& legal) {
    int32_t count = 0;
    legal = 0;
    for (int32_t j = first; j < end; j++) {
        const Move m = pos.move_stack[j].move;
        const int32_t bits = move_bits(m);
        if (bits & (MB_CASTLE | MB_EN_PASSANT)) {
            s.child_kind[j] = CHILD_SPECIAL;
            count++;
        } else if (!ordinary_move_is_legal(pos, m, verify)) {
            s.child_kind[j] = CHILD_ILLEGAL;
        } else if ((bits & (MB_PAWN | MB_CAPTURE | MB_PROMOTE)) == MB_PAWN &&
                   evaluate_child_floor(pos, frame, m) >= -alpha) {
            s.child_kind[j] = CHILD_STANDS_PAT;
            legal++;
        } else {
            s.child_kind[j] = CHILD_EVALUATED;
            const int32_t piece = pos.board_piece[move_from(m)];
            if (!(bits & (MB_CAPTURE | MB_PAWN)) && piece != P_KING)
                s.child_value[j] = quiet_piece_child_value(pos, frame, piece, move_from(m), move_to(m));
            else
                s.child_value[j] = evaluate_child_value(pos, s.pawns, frame, m);
            count += s.child_value[j] < -alpha;
            legal++;
        }
    }
    return count;
}

// The settled entries from first on that are still to be made at this alpha.
inline int32_t children_to_make(Searcher& s, int32_t first, int32_t end, int32_t alpha) {
    int32_t count = 0;
    for (int32_t j = first; j < end; j++)
        count += s.child_kind[j] == CHILD_SPECIAL || (s.child_kind[j] == CHILD_EVALUATED && s.child_value[j] < -alpha);
    return count;
}

int32_t quiesce(Searcher& s, Position& pos, int32_t alpha, int32_t beta, int32_t static_eval, const EvalFrame* given);

// The child of castling or en passant at the node's window, made to be tried (and taken back);
// alpha, which changes nothing, for an illegal one.
inline int32_t special_child_score(Searcher& s, Position& pos, Move m, int32_t alpha, int32_t beta, bool& any_legal) {
    if (!make_move_synced(pos, m)) return alpha;
    any_legal = true;
    const int32_t score = -quiesce(s, pos, -beta, -alpha, 0, nullptr);
    if (s.aborted) return 0;
    unmake_move(pos);
    return score;
}

// The child of an ordinary legal move whose evaluation and frame are worked out: made, searched
// and taken back. A capture-search child reads no key.
inline int32_t made_child_score(Searcher& s, Position& pos, Move m, int32_t eval, const EvalFrame& child, int32_t alpha,
                                int32_t beta) {
    make_capture_search_move(pos, m);
    const int32_t score = -quiesce(s, pos, -beta, -alpha, eval, &child);
    if (s.aborted) return 0;
    unmake_capture_search_move(pos);
    return score;
}

// A move tried one at a time: castling and en passant are made; another legal move's child is
// evaluated from the node's frame and, when it would stand pat at once, counted without being
// made (its score, alpha, changes nothing); else made. alpha for an illegal move.
inline int32_t child_score(Searcher& s, Position& pos, const EvalFrame& frame, uint64_t verify, Move m, int32_t alpha,
                           int32_t beta, bool& any_legal) {
    if (move_bits(m) & (MB_CASTLE | MB_EN_PASSANT)) return special_child_score(s, pos, m, alpha, beta, any_legal);
    if (!ordinary_move_is_legal(pos, m, verify)) return alpha;
    any_legal = true;
    EvalFrame child;
    const int32_t eval = evaluate_child(pos, s.pawns, frame, m, child);
    if (eval >= -alpha && child_may_stay_unmade(s, pos)) {
        count_unmade_child(s, pos);
        return alpha;
    }
    return made_child_score(s, pos, m, eval, child, alpha, beta);
}

// A node below the root at depth 1, after search's first steps (it is not in check: the check
// extension deepens such a node). Its children are capture-search nodes, none of which updates
// the history, so: its first move may be staged (staged_first_move), the full list generated
// only when the node goes on; its moves are tried one at a time (child_score), the first
// SETTLE_AFTER of them, after which the node settles (settle_children) and makes only the
// children that would not stand pat, counting the others, at the end all at once.
int32_t search_depth_one(Searcher& s, Position& pos, int32_t alpha, int32_t beta, const EvalFrame* given) {
    // Step 1. The first move from the capture list when it is known to be the pick's first,
    // else the full list now, the previous iteration's move first while following its line.
    const Move staged = s.pv_follow ? NO_MOVE : staged_first_move(s, pos);
    if (staged == NO_MOVE) {
        generate_moves_synced(pos);
        if (s.pv_follow) promote_pv_move(s, pos);
        start_selection(pos);
    }
    bool any_legal = false;
    const uint64_t verify = pieces_to_verify(pos, 0);
    EvalFrame own_frame;
    if (!given) evaluate_frame(pos, s.pawns, own_frame);
    const EvalFrame& frame = given ? *given : own_frame;
    const int32_t first = pos.ply_move_start[pos.search_ply];
    int32_t i = first;
    // Step 2. The staged move, then the full list with the exchange the pick made for it.
    if (staged != NO_MOVE) {
        const int32_t score = child_score(s, pos, frame, verify, staged, alpha, beta, any_legal);
        if (s.aborted) return 0;
        if (cuts_off(s, pos, staged, score, 1, alpha, beta)) return beta;
        generate_moves_synced(pos);
        start_selection(pos);
        int32_t k = first;
        while (pos.move_stack[k].move != staged) k++;
        select_entry(pos, first, k);
        i++;
    }
    // Step 3. One move at a time, best-scored first (fail-hard), up to SETTLE_AFTER of them
    // (all of them where a child has no room to be counted without being made).
    const int32_t end = pos.ply_move_start[pos.search_ply + 1];
    const bool may_settle = pos.search_ply + 1 < LAST_PLY && pos.game_ply + 1 < LAST_GAME_PLY;
    const int32_t settle_at = may_settle ? first + SETTLE_AFTER : end;
    for (; i < end && i < settle_at; i++) {
        select_move(pos, i);
        const Move m = pos.move_stack[i].move;
        const int32_t score = child_score(s, pos, frame, verify, m, alpha, beta, any_legal);
        if (s.aborted) return 0;
        if (cuts_off(s, pos, m, score, 1, alpha, beta)) return beta;
    }
    // Step 4. Settled: the rest from what settle_children worked out.
    if (i < end) {
        int32_t legal_left;
        int32_t to_make = settle_children(s, pos, frame, verify, i, end, alpha, legal_left);
        for (; i < end; i++) {
            // Once none is left to be made, the remaining legal children are counted at once,
            // unless a clock check falls among them (then each as its turn comes).
            if (to_make == 0 &&
                (uint32_t(s.node_count) & CLOCK_CHECK_MASK) + uint32_t(legal_left) < uint32_t(CLOCK_CHECK_INTERVAL)) {
                s.node_count = int32_t(uint32_t(s.node_count) + uint32_t(legal_left));
                if (legal_left > 0) {
                    any_legal = true;
                    s.pv_lengths[pos.search_ply + 1] = pos.search_ply + 1;
                }
                break;
            }
            const int32_t exchanged = select_move(pos, i);
            if (exchanged != i) {
                std::swap(s.child_kind[i], s.child_kind[exchanged]);
                std::swap(s.child_value[i], s.child_value[exchanged]);
            }
            const Move m = pos.move_stack[i].move;
            int32_t score;
            if (s.child_kind[i] == CHILD_SPECIAL) {
                to_make--;
                score = special_child_score(s, pos, m, alpha, beta, any_legal);
            } else if (s.child_kind[i] == CHILD_ILLEGAL) {
                continue;
            } else {
                // The child's evaluation as settled, or above any alpha.
                legal_left--;
                any_legal = true;
                int32_t eval = INT32_MAX;
                if (s.child_kind[i] == CHILD_EVALUATED) {
                    eval = s.child_value[i];
                    if (eval < -alpha) to_make--;
                }
                if (eval >= -alpha && child_may_stay_unmade(s, pos)) {
                    count_unmade_child(s, pos);
                    continue;
                }
                EvalFrame child;
                eval = evaluate_child(pos, s.pawns, frame, m, child);
                score = made_child_score(s, pos, m, eval, child, alpha, beta);
            }
            if (s.aborted) return 0;
            if (score > alpha) {
                if (cuts_off(s, pos, m, score, 1, alpha, beta)) return beta;
                to_make = children_to_make(s, i + 1, end, alpha);
            }
        }
    }
    // Step 5. No legal move: stalemate; then the fifty-move rule.
    if (!any_legal) return 0;
    if (pos.halfmove_clock >= 100) return 0;
    return alpha;
}

// The two searches on the derived board state, which run_search and the public entry points
// bring in step with the arrays before they start. A capture-search node is given its
// evaluation and its frame when its parent has worked them out (frame null: not yet).
int32_t quiesce(Searcher& s, Position& pos, int32_t alpha, int32_t beta, int32_t static_eval, const EvalFrame* given) {
    // Step 1. Count the node; the clock is read every 1024 nodes of both searches.
    if (count_node(s)) return 0;  // stopped: every frame returns at once
    // Step 2. The line from here starts empty.
    s.pv_lengths[pos.search_ply] = pos.search_ply;
    // Step 3. At the capacity of the per-ply tables or of the game record, stop looking.
    EvalFrame own_frame;
    const EvalFrame* frame = given;
    int32_t x = static_eval;
    if (!frame) x = evaluate_frame(pos, s.pawns, own_frame), frame = &own_frame;
    if (pos.search_ply >= LAST_PLY) return x;
    if (pos.game_ply >= LAST_GAME_PLY) return x;
    // Step 4. Stand pat: the side to move may decline every capture.
    if (x >= beta) return beta;
    if (x > alpha) alpha = x;
    // Step 5. Captures and promotions, the previous line's move first while following it.
    generate_captures_synced(pos);
    if (s.pv_follow) promote_pv_move(s, pos);
    // Step 6. Try them best first. A legal child that would stand pat at once is counted
    // without being made; its score would be -(-alpha), which changes nothing here.
    uint64_t verify = 0;
    bool verify_known = false;
    const int32_t end = pos.ply_move_start[pos.search_ply + 1];
    for (int32_t i = pos.ply_move_start[pos.search_ply]; i < end; i++) {
        if (i + 1 < end) pick_best_move(pos, i);  // the last entry is the pick of itself
        Move m = pos.move_stack[i].move;
        EvalFrame child;
        const EvalFrame* child_frame = nullptr;
        int32_t child_eval = 0;
        if (move_bits(m) & MB_EN_PASSANT) {
            if (!make_move_synced(pos, m)) continue;
        } else {
            if (!verify_known) verify = pieces_to_verify(pos), verify_known = true;
            if (!ordinary_move_is_legal(pos, m, verify)) continue;
            child_eval = evaluate_child(pos, s.pawns, *frame, m, child);
            if (child_eval >= -alpha && child_may_stay_unmade(s, pos)) {
                count_unmade_child(s, pos);
                continue;
            }
            child_frame = &child;
            make_capture_search_move(pos, m);
        }
        int32_t score = -quiesce(s, pos, -beta, -alpha, child_eval, child_frame);
        if (s.aborted) return 0;
        if (child_frame)
            unmake_capture_search_move(pos);
        else
            unmake_move(pos);
        if (score > alpha) {
            if (score >= beta) return beta;
            alpha = score;
            update_line(s, pos, m);
        }
    }
    return alpha;
}

int32_t last_depth(Searcher& s) { return s.limits_now.depth < s.depth_ceiling ? s.limits_now.depth : s.depth_ceiling; }

int32_t search(Searcher& s, Position& pos, int32_t alpha, int32_t beta, int32_t depth, const EvalFrame* given) {
    // Step 1. Leaves go to the capture search, which counts them itself.
    if (depth == 0) return quiesce(s, pos, alpha, beta, 0, nullptr);
    // Step 2. Count the node.
    if (count_node(s)) return 0;  // stopped: every frame returns at once
    // Step 3. The line from here starts empty.
    s.pv_lengths[pos.search_ply] = pos.search_ply;
    // Step 4. Below the root: any repetition since the last irreversible move is a draw, and
    // the per-ply tables end at ply 31.
    if (pos.search_ply > 0) {
        if (count_repetitions(pos) != 0) return 0;
        if (pos.search_ply >= LAST_PLY) return evaluate_synced(pos, s.pawns);
    }
    // Step 5. Keep the last game record slot free, at the root too.
    if (pos.game_ply >= LAST_GAME_PLY) return evaluate_synced(pos, s.pawns);
    // Step 6. Check extension: a side in check is searched one ply deeper.
    int32_t in_check = king_in_check_synced(pos, pos.side_to_move);
    if (in_check) depth = saturating_add(depth, 1);
    // Step 7. A depth-1 node below the root goes on in its own way.
    if (depth == 1 && pos.search_ply > 0) return search_depth_one(s, pos, alpha, beta, given);
    // Step 8. Generate; the previous iteration's move goes first while following its line.
    const bool at_root = pos.search_ply == 0;
    generate_moves_synced(pos);
    if (s.pv_follow) promote_pv_move(s, pos);
    start_selection(pos);
    // Step 9. Every legal move with the full window, best-scored first (fail-hard), each made
    // (at the root too, so that each root move is begun as it comes), except those the root
    // passes over. Each child gets its evaluation frame from the node's, which the parent gave
    // or which is worked out here.
    const bool passing = at_root && s.passed_count > 0;
    bool any_legal = false;
    const uint64_t verify = pieces_to_verify(pos, in_check);
    EvalFrame own_frame;
    if (!given) evaluate_frame(pos, s.pawns, own_frame);
    const EvalFrame& frame = given ? *given : own_frame;
    const int32_t end = pos.ply_move_start[pos.search_ply + 1];
    for (int32_t i = pos.ply_move_start[pos.search_ply]; i < end; i++) {
        select_move(pos, i);
        const Move m = pos.move_stack[i].move;
        if (passing && passed_over(s, m)) continue;
        EvalFrame child;
        const EvalFrame* child_frame = nullptr;
        if (move_bits(m) & (MB_CASTLE | MB_EN_PASSANT)) {
            if (!make_move_synced(pos, m)) continue;
        } else {
            if (!ordinary_move_is_legal(pos, m, verify)) continue;
            evaluate_child(pos, s.pawns, frame, m, child);
            child_frame = &child;
            make_legal_move(pos, m);
        }
        any_legal = true;
        if (at_root) {
            s.root_moves_begun++;
            s.root_move_now = m;
            s.root_alpha = alpha;
        }
        const int32_t score = -search(s, pos, -beta, -alpha, depth - 1, child_frame);
        if (s.aborted) return 0;
        unmake_move(pos);
        if (cuts_off(s, pos, m, score, depth, alpha, beta)) return beta;
    }
    // Step 10. No legal move: mate (shorter mates score further from 0) or stalemate.
    if (!any_legal) return in_check ? -MATE_SCORE + pos.search_ply : 0;
    // Step 11. The fifty-move rule, after the loop so that a mate takes precedence.
    if (pos.halfmove_clock >= 100) return 0;
    // Step 12.
    return alpha;
}

}  // namespace

int32_t quiescence(Searcher& s, Position& pos, int32_t alpha, int32_t beta) {
    sync_board_state(pos);
    return quiesce(s, pos, alpha, beta, 0, nullptr);
}

int32_t alpha_beta(Searcher& s, Position& pos, int32_t alpha, int32_t beta, int32_t depth) {
    sync_board_state(pos);
    pos.history = s.history;
    s.history_ceiling = 0;
    for (const auto& row : s.history)
        for (int32_t h : row)
            if (h > s.history_ceiling) s.history_ceiling = h;
    return search(s, pos, alpha, beta, depth, nullptr);
}

namespace {

// The root line as it stands.
SearchLine root_line(Searcher& s) {
    SearchLine line;
    line.length = s.pv_lengths[0];
    for (int32_t c = 0; c < line.length; c++) line.moves[c] = s.pv_moves[0][c];
    return line;
}

int32_t elapsed_ms(Searcher& s) { return int32_t(uint32_t(s.clock()) - uint32_t(s.start_ms)); }

// Sets up the root's passing over from the limits' root moves and returns the number of moves
// the root may play; first: the first of them in generation order (NO_MOVE: none).
int32_t prepare_root(Searcher& s, Position& pos, Move& first) {
    s.passed_count = 0;
    first = NO_MOVE;
    const RootMoves& listed = s.limits_now.root_moves;
    generate_moves_synced(pos);
    Move legal_moves[MAX_MOVES_PER_PLY];
    const int32_t legal = list_legal_moves(pos, legal_moves);
    int32_t playable = 0;
    for (int32_t k = 0; k < legal; k++) {
        const Move m = legal_moves[k];
        bool kept = listed.count == 0;
        for (int32_t f = 0; f < listed.count && !kept; f++) kept = listed.moves[f] == m;
        if (kept) {
            if (playable++ == 0) first = m;
        } else {
            s.passed_moves[s.passed_count++] = m;
        }
    }
    if (playable > 0) return playable;
    // A list of no legal move counts as none.
    s.passed_count = 0;
    first = legal > 0 ? legal_moves[0] : NO_MOVE;
    return legal;
}

void keep_line(Searcher& s, int32_t j, int32_t score) {
    std::memcpy(s.line_rows[j], s.pv_moves[0], sizeof s.line_rows[j]);
    s.line_lengths[j] = s.pv_lengths[0];
    s.line_scores[j] = score;
}

void restore_line(Searcher& s, int32_t j) {
    std::memcpy(s.pv_moves[0], s.line_rows[j], sizeof s.line_rows[j]);
    s.pv_lengths[0] = s.line_lengths[j];
}

// Lines 2 to lines of the iteration of this depth, after line 1 has scored line1_score; then
// line 1's tables as it left them.
void search_other_lines(Searcher& s, Position& pos, int32_t depth, int32_t lines, int32_t line1_score) {
    const int32_t passed_before = s.passed_count;
    keep_line(s, 0, line1_score);
    std::memcpy(s.line1_history, s.history, sizeof s.line1_history);
    s.line1_history_ceiling = s.history_ceiling;
    for (s.line_now = 1; s.line_now < lines; s.line_now++) {
        s.passed_moves[s.passed_count++] = s.line_rows[s.line_now - 1][0];
        restore_line(s, s.line_now);
        s.pv_follow = true;
        s.root_moves_begun = 0;
        s.root_alpha = -MATE_SCORE;
        const int32_t score = search(s, pos, -MATE_SCORE, MATE_SCORE, depth, nullptr);
        if (s.aborted) return;  // run_search puts line 1 back
        keep_line(s, s.line_now, score);
    }
    s.line_now = 0;
    s.passed_count = passed_before;
    restore_line(s, 0);
    std::memcpy(s.history, s.line1_history, sizeof s.history);
    s.history_ceiling = s.line1_history_ceiling;
}

SearchLine line_of(Searcher& s, int32_t j) {
    SearchLine line;
    line.length = s.line_lengths[j];
    for (int32_t c = 0; c < line.length; c++) line.moves[c] = s.line_rows[j][c];
    return line;
}

}  // namespace

SearchResult run_search(Searcher& s, Position& pos, Book* book, const SearchLimits& limits,
                        const SearchReporter* reporter) {
    SearchResult result;
    // Step 1. The book answers without a search.
    if (limits.book && book) {
        int32_t book_move =
            limits.book_by_position ? book_pick_move_by_position(*book, pos) : book_pick_move(*book, pos);
        if (book_move != -1) {
            result.move = Move(book_move);
            result.from_book = true;
            return result;
        }
    }
    s.limits_now = limits;
    s.searching = true;
    s.aborted = false;
    s.line_now = 0;
    Move first_playable = NO_MOVE;
    int32_t lines = 1;
    // Step 2. Start the clock and clear the tables; the moves the root may play.
    s.start_ms = s.clock();
    int32_t budget = limits.budget_ms < 0 ? 0 : limits.budget_ms;  // as set_search_deadline
    s.stop_ms = int32_t(uint32_t(s.start_ms) + uint32_t(budget));
    pos.search_ply = 0;
    s.node_count = 0;
    s.node_wraps = 0;
    std::memset(s.pv_moves, 0, sizeof s.pv_moves);
    std::memset(s.history, 0, sizeof s.history);
    s.history_ceiling = 0;
    sync_board_state(pos);
    pos.history = s.history;  // the position's generator orders by this searcher's history
    const int32_t playable = prepare_root(s, pos, first_playable);
    lines = limits.lines < 1 ? 1 : limits.lines > MAX_LINES ? MAX_LINES : limits.lines;
    if (lines > playable) lines = playable > 0 ? playable : 1;
    if (lines > 1) std::memset(s.line_rows, 0, sizeof s.line_rows[0] * size_t(lines));
    // The lines the reporter is shown, and whether by number.
    const bool numbered = limits.shown_lines > 0 ? limits.shown_lines > 1 : limits.lines > 1;
    const int32_t shown_count = limits.shown_lines > 0 && limits.shown_lines < lines ? limits.shown_lines : lines;
    if (reporter && reporter->started) reporter->started();
    // Step 3. Deepen one ply at a time until the depth limit or a mate score of line 1. The
    // limit is read at every step: limit_running_search may change it while the search runs.
    for (int32_t depth = 1; depth <= last_depth(s); depth++) {
        s.pv_follow = true;
        s.iteration_depth = depth;
        s.root_moves_begun = 0;
        s.root_alpha = -MATE_SCORE;
        int32_t score = search(s, pos, -MATE_SCORE, MATE_SCORE, depth, nullptr);
        if (!s.aborted && lines > 1) search_other_lines(s, pos, depth, lines, score);
        if (s.aborted) break;
        result.depth = depth;
        result.score = score;
        result.line = root_line(s);
        result.line_count = lines;
        result.lines[0] = {result.line.length > 0 ? result.line.moves[0] : NO_MOVE, score};
        for (int32_t j = 1; j < lines; j++) result.lines[j] = {s.line_rows[j][0], s.line_scores[j]};
        if (reporter && reporter->iteration) {
            SearchRecord record = {depth, score, reporter->timed ? elapsed_ms(s) : 0, search_nodes(s), result.line};
            // Asked for more than one line, a GUI reads every line by its number, even
            // when the root has only one to give.
            if (numbered) record.line_number = 1;
            reporter->iteration(record);
            for (int32_t j = 1; j < shown_count; j++) {
                record.score = s.line_scores[j];
                record.line = line_of(s, j);
                record.line_number = numbered ? j + 1 : 0;
                reporter->iteration(record);
            }
        }
        if (score > MATE_BOUND || score < -MATE_BOUND) break;
        if (depth >= last_depth(s)) break;  // no step past the largest depth
    }
    if (s.aborted) {
        // Step 4. Stopped: take back every move still on the board; inside a line after the
        // first, line 1 of the iteration has its move and score.
        while (pos.search_ply != 0) unmake_move(pos);
        if (s.line_now > 0) {
            restore_line(s, 0);
            s.root_alpha = s.line_scores[0];
        }
        s.line_now = 0;
    }
    // Step 5. The choice: a search stopped before any root move had a score plays the first
    // move it may.
    result.nodes = search_nodes(s);
    result.time_ms = elapsed_ms(s);
    result.completed = !s.aborted;
    int32_t bound_score = s.root_alpha;
    if (s.pv_moves[0][0] == NO_MOVE && s.aborted && first_playable != NO_MOVE) {
        s.pv_moves[0][0] = first_playable;
        s.pv_lengths[0] = 1;
        bound_score = evaluate(pos, s.pawns);
    }
    result.move = s.pv_moves[0][0];
    const Move shown = result.depth > 0 && result.line.length > 0 ? result.line.moves[0] : NO_MOVE;
    if (s.aborted && result.move != NO_MOVE && result.move != shown) {
        result.lower_bound = true;
        result.bound = {s.iteration_depth, bound_score, result.time_ms, result.nodes, root_line(s)};
        if (numbered) result.bound.line_number = 1;
    }
    const SearchLine& answered = result.lower_bound ? result.bound.line : result.line;
    if (answered.length > 1 && answered.moves[0] == result.move) result.ponder = answered.moves[1];
    s.passed_count = 0;
    s.limits_now = SearchLimits{};
    s.searching = false;
    return result;
}

}  // namespace orza
