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

int32_t search_start_ms;
int32_t search_stop_ms;
int32_t node_count;
bool search_aborted;
Move pv_moves[PLY_CAPACITY][PLY_CAPACITY];
int32_t pv_lengths[PLY_CAPACITY];
bool pv_follow;
int32_t search_depth_ceiling = INT32_MAX;
int32_t (*search_clock)() = nullptr;

namespace {

// The limits of the running search (between searches: none but the deadline), and its progress.
bool searching = false;
SearchLimits limits_now;
int32_t iteration_depth;
int32_t root_moves_begun;
Move root_move_now;
// The root's alpha as it began its latest move: the best score of the moves before it.
int32_t root_alpha;
// The moves the root passes over where it would make them: those the limits' root moves leave
// out, then the first moves of the iteration's lines already searched.
Move passed_moves[MAX_MOVES_PER_PLY];
int32_t passed_count = 0;

bool passed_over(Move m) {
    for (int32_t k = 0; k < passed_count; k++)
        if (passed_moves[k] == m) return true;
    return false;
}

}  // namespace

namespace {

// Thrown by check_clock and caught only in run_search: no search frame runs code on the way.
struct SearchAbort {};

constexpr int32_t LAST_PLY = PLY_CAPACITY - 1;
constexpr int32_t LAST_GAME_PLY = GAME_RECORD_CAPACITY - 1;

// Sums that would pass the 32-bit range (only at absurd depth limits) stop at its edge.
inline int32_t saturating_add(int32_t a, int32_t b) {
    int32_t sum;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT32_MAX : INT32_MIN;
    return sum;
}

// Counts a node of either search and looks at the clock every 1024 nodes.
inline void count_node() {
    node_count = int32_t(uint32_t(node_count) + 1u);
    if ((node_count & 1023) == 0) check_clock();
}

// Makes the move at ply p the head of the line, followed by the line of ply p + 1.
inline void update_line(Position& pos, Move m) {
    int32_t p = pos.search_ply;
    pv_moves[p][p] = m;
    for (int32_t j = p + 1; j < pv_lengths[p + 1]; j++) pv_moves[p][j] = pv_moves[p + 1][j];
    pv_lengths[p] = pv_lengths[p + 1];
}

}  // namespace

void check_clock() {
    int32_t now = search_clock();
    bool expired = int32_t(uint32_t(now) - uint32_t(search_stop_ms)) >= 0;
    if (limits_now.nodes >= 0 && uint32_t(node_count) >= uint64_t(limits_now.nodes)) expired = true;
    if (expired || (limits_now.poll && limits_now.poll())) {
        search_aborted = true;
        throw SearchAbort{};
    }
}

void set_search_deadline(int32_t budget_ms) {
    // A negative budget has already run out. Taken as it stands, the most negative one
    // (-2147483648, "st -2147484") would put the deadline 2^31 ms ahead in wrapping time.
    int32_t budget = budget_ms < 0 ? 0 : budget_ms;
    search_stop_ms = int32_t(uint32_t(search_clock()) + uint32_t(budget));
}

bool limit_running_search(const SearchLimits& limits) {
    if (!searching) return false;
    limits_now.depth = limits.depth;
    limits_now.nodes = limits.nodes;
    set_search_deadline(limits.budget_ms);
    return iteration_depth > limits.depth;
}

SearchProgress search_progress() { return {iteration_depth, node_count, root_moves_begun, root_move_now}; }

void promote_pv_move(Position& pos) {
    int32_t p = pos.search_ply;
    Move target = pv_moves[0][p];
    for (int32_t i = pos.ply_move_start[p]; i < pos.ply_move_start[p + 1]; i++) {
        if (pos.move_stack[i].move == target) {
            pv_follow = true;
            pos.move_stack[i].order_score = saturating_add(pos.move_stack[i].order_score, 10000000);
            return;
        }
    }
    pv_follow = false;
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
inline bool child_may_stay_unmade(Position& pos) {
    return pos.search_ply + 1 < LAST_PLY && pos.game_ply + 1 < LAST_GAME_PLY &&
           ((uint32_t(node_count) + 1u) & 1023u) != 0;
}

// Counts the child node of a move that is not made (the node stays at the parent).
inline void count_unmade_child(Position& pos) {
    node_count = int32_t(uint32_t(node_count) + 1u);
    pv_lengths[pos.search_ply + 1] = pos.search_ply + 1;
}

// A bound on every history score, so that a move scored above it is known to outscore every
// move scored from the history: raised with each score, 0 when the table is cleared, and worked
// out again by the public entry point, after which a caller may have written the table.
int32_t history_ceiling = 0;

inline void raise_history(Move m, int32_t depth) {
    int32_t& h = history_scores[move_from(m)][move_to(m)];
    h = saturating_add(h, depth);
    if (h > history_ceiling) history_ceiling = h;
}

// A child's score at a node of the given depth: one above alpha raises the history of m, and
// either cuts the node off (true) or becomes alpha, with m at the head of the line.
inline bool cuts_off(Position& pos, Move m, int32_t score, int32_t depth, int32_t& alpha, int32_t beta) {
    if (score <= alpha) return false;
    raise_history(m, depth);
    if (score >= beta) return true;
    alpha = score;
    update_line(pos, m);
    return false;
}

// The move a depth-1 node's pick takes first, found from its capture list without generating
// the rest, when it is a capture or a castling candidate scored as one (destination occupied)
// and outscores history_ceiling: then it is the highest score of the full list, and ties keep
// the order the two lists share (captures, castling, en passant). NO_MOVE when it is not known.
Move staged_first_move(Position& pos) {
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
        const int32_t score = 1000000 + 10 * pos.board_piece[to] - pos.board_piece[king];
        if (score > best_score) best = make_move_word(king, to, 0, MB_CASTLE), best_score = score;
    }
    for (; j < end; j++)
        if (pos.move_stack[j].order_score > best_score)
            best = pos.move_stack[j].move, best_score = pos.move_stack[j].order_score;
    return best_score > history_ceiling ? best : NO_MOVE;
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
uint8_t child_kind[MOVE_STACK_CAPACITY];
int32_t child_value[MOVE_STACK_CAPACITY];

// A pawn's advance whose child's evaluation has a floor at least -alpha stands pat without its
// evaluation being worked out (CHILD_STANDS_PAT): alpha only rises.
// Returns the entries still to be made; legal: the legal entries.
inline int32_t settle_children(Position& pos, const EvalFrame& frame, uint64_t verify, int32_t first, int32_t end,
                               int32_t alpha, int32_t& legal) {
    int32_t count = 0;
    legal = 0;
    for (int32_t j = first; j < end; j++) {
        const Move m = pos.move_stack[j].move;
        const int32_t bits = move_bits(m);
        if (bits & (MB_CASTLE | MB_EN_PASSANT)) {
            child_kind[j] = CHILD_SPECIAL;
            count++;
        } else if (!ordinary_move_is_legal(pos, m, verify)) {
            child_kind[j] = CHILD_ILLEGAL;
        } else if ((bits & (MB_PAWN | MB_CAPTURE | MB_PROMOTE)) == MB_PAWN &&
                   evaluate_child_floor(pos, frame, m) >= -alpha) {
            child_kind[j] = CHILD_STANDS_PAT;
            legal++;
        } else {
            child_kind[j] = CHILD_EVALUATED;
            const int32_t piece = pos.board_piece[move_from(m)];
            if (!(bits & (MB_CAPTURE | MB_PAWN)) && piece != P_KING)
                child_value[j] = quiet_piece_child_value(pos, frame, piece, move_from(m), move_to(m));
            else
                child_value[j] = evaluate_child_value(pos, frame, m);
            count += child_value[j] < -alpha;
            legal++;
        }
    }
    return count;
}

// The settled entries from first on that are still to be made at this alpha.
inline int32_t children_to_make(int32_t first, int32_t end, int32_t alpha) {
    int32_t count = 0;
    for (int32_t j = first; j < end; j++)
        count += child_kind[j] == CHILD_SPECIAL || (child_kind[j] == CHILD_EVALUATED && child_value[j] < -alpha);
    return count;
}

int32_t quiesce(Position& pos, int32_t alpha, int32_t beta, int32_t static_eval, const EvalFrame* given);

// The child of castling or en passant at the node's window, made to be tried (and taken back);
// alpha, which changes nothing, for an illegal one.
inline int32_t special_child_score(Position& pos, Move m, int32_t alpha, int32_t beta, bool& any_legal) {
    if (!make_move_synced(pos, m)) return alpha;
    any_legal = true;
    const int32_t score = -quiesce(pos, -beta, -alpha, 0, nullptr);
    unmake_move(pos);
    return score;
}

// The child of an ordinary legal move whose evaluation and frame are worked out: made, searched
// and taken back. A capture-search child reads no key.
inline int32_t made_child_score(Position& pos, Move m, int32_t eval, const EvalFrame& child, int32_t alpha,
                                int32_t beta) {
    make_capture_search_move(pos, m);
    const int32_t score = -quiesce(pos, -beta, -alpha, eval, &child);
    unmake_capture_search_move(pos);
    return score;
}

// A move tried one at a time: castling and en passant are made; another legal move's child is
// evaluated from the node's frame and, when it would stand pat at once, counted without being
// made (its score, alpha, changes nothing); else made. alpha for an illegal move.
inline int32_t child_score(Position& pos, const EvalFrame& frame, uint64_t verify, Move m, int32_t alpha, int32_t beta,
                           bool& any_legal) {
    if (move_bits(m) & (MB_CASTLE | MB_EN_PASSANT)) return special_child_score(pos, m, alpha, beta, any_legal);
    if (!ordinary_move_is_legal(pos, m, verify)) return alpha;
    any_legal = true;
    EvalFrame child;
    const int32_t eval = evaluate_child(pos, frame, m, child);
    if (eval >= -alpha && child_may_stay_unmade(pos)) {
        count_unmade_child(pos);
        return alpha;
    }
    return made_child_score(pos, m, eval, child, alpha, beta);
}

// A node below the root at depth 1, after search's first steps (it is not in check: the check
// extension deepens such a node). Its children are capture-search nodes, none of which updates
// the history, so: its first move may be staged (staged_first_move), the full list generated
// only when the node goes on; its moves are tried one at a time (child_score), the first
// SETTLE_AFTER of them, after which the node settles (settle_children) and makes only the
// children that would not stand pat, counting the others, at the end all at once.
int32_t search_depth_one(Position& pos, int32_t alpha, int32_t beta, const EvalFrame* given) {
    // Step 1. The first move from the capture list when it is known to be the pick's first,
    // else the full list now, the previous iteration's move first while following its line.
    const Move staged = pv_follow ? NO_MOVE : staged_first_move(pos);
    if (staged == NO_MOVE) {
        generate_moves_synced(pos);
        if (pv_follow) promote_pv_move(pos);
        start_selection(pos);
    }
    bool any_legal = false;
    const uint64_t verify = pieces_to_verify(pos, 0);
    EvalFrame own_frame;
    if (!given) evaluate_frame(pos, own_frame);
    const EvalFrame& frame = given ? *given : own_frame;
    const int32_t first = pos.ply_move_start[pos.search_ply];
    int32_t i = first;
    // Step 2. The staged move, then the full list with the exchange the pick made for it.
    if (staged != NO_MOVE) {
        if (cuts_off(pos, staged, child_score(pos, frame, verify, staged, alpha, beta, any_legal), 1, alpha, beta))
            return beta;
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
        if (cuts_off(pos, m, child_score(pos, frame, verify, m, alpha, beta, any_legal), 1, alpha, beta)) return beta;
    }
    // Step 4. Settled: the rest from what settle_children worked out.
    if (i < end) {
        int32_t legal_left;
        int32_t to_make = settle_children(pos, frame, verify, i, end, alpha, legal_left);
        for (; i < end; i++) {
            // Once none is left to be made, the remaining legal children are counted at once,
            // unless a clock check falls among them (then each as its turn comes).
            if (to_make == 0 && (uint32_t(node_count) & 1023u) + uint32_t(legal_left) < 1024u) {
                node_count = int32_t(uint32_t(node_count) + uint32_t(legal_left));
                if (legal_left > 0) {
                    any_legal = true;
                    pv_lengths[pos.search_ply + 1] = pos.search_ply + 1;
                }
                break;
            }
            const int32_t exchanged = select_move(pos, i);
            if (exchanged != i) {
                std::swap(child_kind[i], child_kind[exchanged]);
                std::swap(child_value[i], child_value[exchanged]);
            }
            const Move m = pos.move_stack[i].move;
            int32_t score;
            if (child_kind[i] == CHILD_SPECIAL) {
                to_make--;
                score = special_child_score(pos, m, alpha, beta, any_legal);
            } else if (child_kind[i] == CHILD_ILLEGAL) {
                continue;
            } else {
                // The child's evaluation as settled, or above any alpha.
                legal_left--;
                any_legal = true;
                int32_t eval = INT32_MAX;
                if (child_kind[i] == CHILD_EVALUATED) {
                    eval = child_value[i];
                    if (eval < -alpha) to_make--;
                }
                if (eval >= -alpha && child_may_stay_unmade(pos)) {
                    count_unmade_child(pos);
                    continue;
                }
                EvalFrame child;
                eval = evaluate_child(pos, frame, m, child);
                score = made_child_score(pos, m, eval, child, alpha, beta);
            }
            if (score > alpha) {
                if (cuts_off(pos, m, score, 1, alpha, beta)) return beta;
                to_make = children_to_make(i + 1, end, alpha);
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
int32_t quiesce(Position& pos, int32_t alpha, int32_t beta, int32_t static_eval, const EvalFrame* given) {
    // Step 1. Count the node; the clock is read every 1024 nodes of both searches.
    count_node();
    // Step 2. The line from here starts empty.
    pv_lengths[pos.search_ply] = pos.search_ply;
    // Step 3. At the capacity of the per-ply tables or of the game record, stop looking.
    EvalFrame own_frame;
    const EvalFrame* frame = given;
    int32_t x = static_eval;
    if (!frame) x = evaluate_frame(pos, own_frame), frame = &own_frame;
    if (pos.search_ply >= LAST_PLY) return x;
    if (pos.game_ply >= LAST_GAME_PLY) return x;
    // Step 4. Stand pat: the side to move may decline every capture.
    if (x >= beta) return beta;
    if (x > alpha) alpha = x;
    // Step 5. Captures and promotions, the previous line's move first while following it.
    generate_captures_synced(pos);
    if (pv_follow) promote_pv_move(pos);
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
            child_eval = evaluate_child(pos, *frame, m, child);
            if (child_eval >= -alpha && child_may_stay_unmade(pos)) {
                count_unmade_child(pos);
                continue;
            }
            child_frame = &child;
            make_capture_search_move(pos, m);
        }
        int32_t score = -quiesce(pos, -beta, -alpha, child_eval, child_frame);
        if (child_frame)
            unmake_capture_search_move(pos);
        else
            unmake_move(pos);
        if (score > alpha) {
            if (score >= beta) return beta;
            alpha = score;
            update_line(pos, m);
        }
    }
    return alpha;
}

int32_t last_depth() { return limits_now.depth < search_depth_ceiling ? limits_now.depth : search_depth_ceiling; }

int32_t search(Position& pos, int32_t alpha, int32_t beta, int32_t depth, const EvalFrame* given) {
    // Step 1. Leaves go to the capture search, which counts them itself.
    if (depth == 0) return quiesce(pos, alpha, beta, 0, nullptr);
    // Step 2. Count the node.
    count_node();
    // Step 3. The line from here starts empty.
    pv_lengths[pos.search_ply] = pos.search_ply;
    // Step 4. Below the root: any repetition since the last irreversible move is a draw, and
    // the per-ply tables end at ply 31.
    if (pos.search_ply > 0) {
        if (count_repetitions(pos) != 0) return 0;
        if (pos.search_ply >= LAST_PLY) return evaluate_synced(pos);
    }
    // Step 5. Keep the last game record slot free, at the root too.
    if (pos.game_ply >= LAST_GAME_PLY) return evaluate_synced(pos);
    // Step 6. Check extension: a side in check is searched one ply deeper.
    int32_t in_check = king_in_check_synced(pos, pos.side_to_move);
    if (in_check) depth = saturating_add(depth, 1);
    // Step 7. A depth-1 node below the root goes on in its own way.
    if (depth == 1 && pos.search_ply > 0) return search_depth_one(pos, alpha, beta, given);
    // Step 8. Generate; the previous iteration's move goes first while following its line.
    const bool at_root = pos.search_ply == 0;
    generate_moves_synced(pos);
    if (pv_follow) promote_pv_move(pos);
    start_selection(pos);
    // Step 9. Every legal move with the full window, best-scored first (fail-hard), each made
    // (at the root too, so that each root move is begun as it comes), except those the root
    // passes over. Each child gets its evaluation frame from the node's, which the parent gave
    // or which is worked out here.
    const bool passing = at_root && passed_count > 0;
    bool any_legal = false;
    const uint64_t verify = pieces_to_verify(pos, in_check);
    EvalFrame own_frame;
    if (!given) evaluate_frame(pos, own_frame);
    const EvalFrame& frame = given ? *given : own_frame;
    const int32_t end = pos.ply_move_start[pos.search_ply + 1];
    for (int32_t i = pos.ply_move_start[pos.search_ply]; i < end; i++) {
        select_move(pos, i);
        const Move m = pos.move_stack[i].move;
        if (passing && passed_over(m)) continue;
        EvalFrame child;
        const EvalFrame* child_frame = nullptr;
        if (move_bits(m) & (MB_CASTLE | MB_EN_PASSANT)) {
            if (!make_move_synced(pos, m)) continue;
        } else {
            if (!ordinary_move_is_legal(pos, m, verify)) continue;
            evaluate_child(pos, frame, m, child);
            child_frame = &child;
            make_legal_move(pos, m);
        }
        any_legal = true;
        if (at_root) {
            root_moves_begun++;
            root_move_now = m;
            root_alpha = alpha;
        }
        const int32_t score = -search(pos, -beta, -alpha, depth - 1, child_frame);
        unmake_move(pos);
        if (cuts_off(pos, m, score, depth, alpha, beta)) return beta;
    }
    // Step 10. No legal move: mate (shorter mates score further from 0) or stalemate.
    if (!any_legal) return in_check ? -10000 + pos.search_ply : 0;
    // Step 11. The fifty-move rule, after the loop so that a mate takes precedence.
    if (pos.halfmove_clock >= 100) return 0;
    // Step 12.
    return alpha;
}

}  // namespace

int32_t quiescence(Position& pos, int32_t alpha, int32_t beta) {
    sync_board_state(pos);
    return quiesce(pos, alpha, beta, 0, nullptr);
}

int32_t alpha_beta(Position& pos, int32_t alpha, int32_t beta, int32_t depth) {
    sync_board_state(pos);
    history_ceiling = 0;
    for (const auto& row : history_scores)
        for (int32_t h : row)
            if (h > history_ceiling) history_ceiling = h;
    return search(pos, alpha, beta, depth, nullptr);
}

namespace {

// The root line as it stands.
SearchLine root_line() {
    SearchLine line;
    line.length = pv_lengths[0];
    for (int32_t c = 0; c < line.length; c++) line.moves[c] = pv_moves[0][c];
    return line;
}

int32_t elapsed_ms() { return int32_t(uint32_t(search_clock()) - uint32_t(search_start_ms)); }

// Sets up the root's passing over from the limits' root moves and returns the number of moves
// the root may play; first: the first of them in generation order (NO_MOVE: none).
int32_t prepare_root(Position& pos, Move& first) {
    passed_count = 0;
    first = NO_MOVE;
    const RootMoves& listed = limits_now.root_moves;
    generate_moves_synced(pos);
    int32_t legal = 0, playable = 0;
    Move first_legal = NO_MOVE;
    for (int32_t i = pos.ply_move_start[0]; i < pos.ply_move_start[1]; i++) {
        const Move m = pos.move_stack[i].move;
        if (!make_move_synced(pos, m)) continue;
        unmake_move(pos);
        if (legal++ == 0) first_legal = m;
        bool kept = listed.count == 0;
        for (int32_t f = 0; f < listed.count && !kept; f++) kept = listed.moves[f] == m;
        if (kept) {
            if (playable++ == 0) first = m;
        } else {
            passed_moves[passed_count++] = m;
        }
    }
    if (playable > 0) return playable;
    // A list of no legal move counts as none.
    passed_count = 0;
    first = first_legal;
    return legal;
}

// MultiPV: each line's row 0 of the line table as its search left it (which the line follows in
// the next iteration), with its length and score; and the history of line 1, which the other
// lines change and which is put back for the next iteration's line 1.
Move line_rows[MAX_LINES][PLY_CAPACITY];
int32_t line_lengths[MAX_LINES];
int32_t line_scores[MAX_LINES];
int32_t line1_history[64][64];
int32_t line1_history_ceiling;
int32_t line_now;  // the line being searched (0: line 1)

void keep_line(int32_t j, int32_t score) {
    std::memcpy(line_rows[j], pv_moves[0], sizeof line_rows[j]);
    line_lengths[j] = pv_lengths[0];
    line_scores[j] = score;
}

void restore_line(int32_t j) {
    std::memcpy(pv_moves[0], line_rows[j], sizeof line_rows[j]);
    pv_lengths[0] = line_lengths[j];
}

// Lines 2 to lines of the iteration of this depth, after line 1 has scored line1_score; then
// line 1's tables as it left them.
void search_other_lines(Position& pos, int32_t depth, int32_t lines, int32_t line1_score) {
    const int32_t passed_before = passed_count;
    keep_line(0, line1_score);
    std::memcpy(line1_history, history_scores, sizeof line1_history);
    line1_history_ceiling = history_ceiling;
    for (line_now = 1; line_now < lines; line_now++) {
        passed_moves[passed_count++] = line_rows[line_now - 1][0];
        restore_line(line_now);
        pv_follow = true;
        root_moves_begun = 0;
        root_alpha = -10000;
        keep_line(line_now, search(pos, -10000, 10000, depth, nullptr));
    }
    line_now = 0;
    passed_count = passed_before;
    restore_line(0);
    std::memcpy(history_scores, line1_history, sizeof history_scores);
    history_ceiling = line1_history_ceiling;
}

SearchLine line_of(int32_t j) {
    SearchLine line;
    line.length = line_lengths[j];
    for (int32_t c = 0; c < line.length; c++) line.moves[c] = line_rows[j][c];
    return line;
}

}  // namespace

SearchResult run_search(Position& pos, Book* book, const SearchLimits& limits, const SearchReporter* reporter) {
    SearchResult result;
    // Step 1. The book answers without a search.
    if (limits.book && book) {
        int32_t book_move = book_pick_move(*book, pos);
        if (book_move != -1) {
            result.move = Move(book_move);
            result.from_book = true;
            return result;
        }
    }
    limits_now = limits;
    searching = true;
    search_aborted = false;
    line_now = 0;
    Move first_playable = NO_MOVE;
    int32_t lines = 1;
    try {
        // Step 2. Start the clock and clear the tables; the moves the root may play.
        search_start_ms = search_clock();
        int32_t budget = limits.budget_ms < 0 ? 0 : limits.budget_ms;  // as set_search_deadline
        search_stop_ms = int32_t(uint32_t(search_start_ms) + uint32_t(budget));
        pos.search_ply = 0;
        node_count = 0;
        std::memset(pv_moves, 0, sizeof pv_moves);
        std::memset(history_scores, 0, sizeof history_scores);
        history_ceiling = 0;
        sync_board_state(pos);
        const int32_t playable = prepare_root(pos, first_playable);
        lines = limits.lines < 1 ? 1 : limits.lines > MAX_LINES ? MAX_LINES : limits.lines;
        if (lines > playable) lines = playable > 0 ? playable : 1;
        if (lines > 1) std::memset(line_rows, 0, sizeof line_rows[0] * size_t(lines));
        if (reporter && reporter->started) reporter->started();
        // Step 3. Deepen one ply at a time until the depth limit or a mate score of line 1. The
        // limit is read at every step: limit_running_search may change it while the search runs.
        for (int32_t depth = 1; depth <= last_depth(); depth++) {
            pv_follow = true;
            iteration_depth = depth;
            root_moves_begun = 0;
            root_alpha = -10000;
            int32_t score = search(pos, -10000, 10000, depth, nullptr);
            if (lines > 1) search_other_lines(pos, depth, lines, score);
            result.depth = depth;
            result.score = score;
            result.line = root_line();
            result.line_count = lines;
            result.lines[0] = {result.line.length > 0 ? result.line.moves[0] : NO_MOVE, score};
            for (int32_t j = 1; j < lines; j++) result.lines[j] = {line_rows[j][0], line_scores[j]};
            if (reporter && reporter->iteration) {
                SearchRecord record = {depth, score, reporter->timed ? elapsed_ms() : 0, node_count, result.line};
                if (lines > 1) record.line_number = 1;
                reporter->iteration(record);
                for (int32_t j = 1; j < lines; j++) {
                    record.score = line_scores[j];
                    record.line = line_of(j);
                    record.line_number = j + 1;
                    reporter->iteration(record);
                }
            }
            if (score > 9000 || score < -9000) break;
            if (depth >= last_depth()) break;  // no step past the largest depth
        }
    } catch (const SearchAbort&) {
        // Step 4. Out of time: take back every move still on the board; inside a line after the
        // first, line 1 of the iteration has its move and score.
        while (pos.search_ply != 0) unmake_move(pos);
        if (line_now > 0) {
            restore_line(0);
            root_alpha = line_scores[0];
        }
        line_now = 0;
    }
    // Step 5. The choice: a search stopped before any root move had a score plays the first
    // move it may.
    result.nodes = node_count;
    result.time_ms = elapsed_ms();
    result.completed = !search_aborted;
    int32_t bound_score = root_alpha;
    if (pv_moves[0][0] == NO_MOVE && search_aborted && first_playable != NO_MOVE) {
        pv_moves[0][0] = first_playable;
        pv_lengths[0] = 1;
        bound_score = evaluate(pos);
    }
    result.move = pv_moves[0][0];
    const Move shown = result.depth > 0 && result.line.length > 0 ? result.line.moves[0] : NO_MOVE;
    if (search_aborted && result.move != NO_MOVE && result.move != shown) {
        result.lower_bound = true;
        result.bound = {iteration_depth, bound_score, result.time_ms, result.nodes, root_line()};
    }
    const SearchLine& answered = result.lower_bound ? result.bound.line : result.line;
    if (answered.length > 1 && answered.moves[0] == result.move) result.ponder = answered.moves[1];
    passed_count = 0;
    limits_now = SearchLimits{};
    searching = false;
    return result;
}

}  // namespace orza
