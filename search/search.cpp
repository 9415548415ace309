// Iterative deepening, alpha-beta, quiescence and move ordering.
#include "search/search.h"

#include <cstring>

#include "book/book.h"
#include "eval/eval.h"
#include "position/attacks.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"

namespace orza {

int32_t time_budget_ms = UNLIMITED_TIME_MS;
int32_t depth_limit = DEFAULT_DEPTH_LIMIT;
int32_t search_start_ms;
int32_t search_stop_ms;
int32_t node_count;
bool search_aborted;
Move pv_moves[PLY_CAPACITY][PLY_CAPACITY];
int32_t pv_lengths[PLY_CAPACITY];
bool pv_follow;
bool book_answered = false;
bool (*search_poll)() = nullptr;
int32_t search_depth_ceiling = INT32_MAX;
int32_t (*search_clock)() = nullptr;
int64_t node_limit = -1;
Move root_filter[MAX_MOVES_PER_PLY];
int32_t root_filter_count = 0;
int32_t iteration_depth;
int32_t root_moves_begun;
Move root_move_now;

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
inline void update_line(Move m) {
    int32_t p = search_ply;
    pv_moves[p][p] = m;
    for (int32_t j = p + 1; j < pv_lengths[p + 1]; j++) pv_moves[p][j] = pv_moves[p + 1][j];
    pv_lengths[p] = pv_lengths[p + 1];
}

}  // namespace

void check_clock() {
    int32_t now = search_clock();
    bool expired = int32_t(uint32_t(now) - uint32_t(search_stop_ms)) >= 0;
    if (node_limit >= 0 && uint32_t(node_count) >= uint64_t(node_limit)) expired = true;
    if (expired || (search_poll && search_poll())) {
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

void promote_pv_move() {
    int32_t p = search_ply;
    Move target = pv_moves[0][p];
    for (int32_t i = ply_move_start[p]; i < ply_move_start[p + 1]; i++) {
        if (move_stack[i].move == target) {
            pv_follow = true;
            move_stack[i].order_score = saturating_add(move_stack[i].order_score, 10000000);
            return;
        }
    }
    pv_follow = false;
}

void pick_best_move(int32_t i) {
    int32_t end = ply_move_start[search_ply + 1];
    int32_t best = i, best_score = -1;
    for (int32_t j = i; j < end; j++) {
        if (move_stack[j].order_score > best_score) {
            best = j;
            best_score = move_stack[j].order_score;
        }
    }
    ScoredMove t = move_stack[i];
    move_stack[i] = move_stack[best];
    move_stack[best] = t;
}

namespace {

// The two searches on the derived board state, which run_search and the public entry points
// bring in step with the arrays before they start.
int32_t quiesce(int32_t alpha, int32_t beta) {
    // Step 1. Count the node; the clock is read every 1024 nodes of both searches.
    count_node();
    // Step 2. The line from here starts empty.
    pv_lengths[search_ply] = search_ply;
    // Step 3. At the capacity of the per-ply tables or of the game record, stop looking.
    if (search_ply >= LAST_PLY) return evaluate_fast();
    if (game_ply >= LAST_GAME_PLY) return evaluate_fast();
    // Step 4. Stand pat: the side to move may decline every capture.
    int32_t x = evaluate_fast();
    if (x >= beta) return beta;
    if (x > alpha) alpha = x;
    // Step 5. Captures and promotions, the previous line's move first while following it.
    generate_captures_fast();
    if (pv_follow) promote_pv_move();
    // Step 6. Try them best first.
    for (int32_t i = ply_move_start[search_ply]; i < ply_move_start[search_ply + 1]; i++) {
        pick_best_move(i);
        Move m = move_stack[i].move;
        if (!make_move_fast(m)) continue;
        int32_t score = -quiesce(-beta, -alpha);
        unmake_move();
        if (score > alpha) {
            if (score >= beta) return beta;
            alpha = score;
            update_line(m);
        }
    }
    return alpha;
}

// The root keeps only the moves of root_filter, in the order generation gave them.
void filter_root_moves() {
    int32_t kept = ply_move_start[0];
    for (int32_t i = ply_move_start[0]; i < ply_move_start[1]; i++) {
        for (int32_t f = 0; f < root_filter_count; f++) {
            if (root_filter[f] == move_stack[i].move) {
                move_stack[kept++] = move_stack[i];
                break;
            }
        }
    }
    ply_move_start[1] = kept;
}

int32_t last_depth() { return depth_limit < search_depth_ceiling ? depth_limit : search_depth_ceiling; }

int32_t search(int32_t alpha, int32_t beta, int32_t depth) {
    // Step 1. Leaves go to the capture search, which counts them itself.
    if (depth == 0) return quiesce(alpha, beta);
    // Step 2. Count the node.
    count_node();
    // Step 3. The line from here starts empty.
    pv_lengths[search_ply] = search_ply;
    // Step 4. Below the root: any repetition since the last irreversible move is a draw, and
    // the per-ply tables end at ply 31.
    if (search_ply > 0) {
        if (count_repetitions() != 0) return 0;
        if (search_ply >= LAST_PLY) return evaluate_fast();
    }
    // Step 5. Keep the last game record slot free, at the root too.
    if (game_ply >= LAST_GAME_PLY) return evaluate_fast();
    // Step 6. Check extension: a side in check is searched one ply deeper.
    int32_t in_check = king_in_check_fast(side_to_move);
    if (in_check) depth = saturating_add(depth, 1);
    // Step 7. Generate (at the root, only the moves the front end allows); the previous
    // iteration's move goes first while following its line.
    const bool at_root = search_ply == 0;
    generate_moves_fast();
    if (at_root && root_filter_count > 0) filter_root_moves();
    if (pv_follow) promote_pv_move();
    // Step 8. Every legal move with the full window, best-scored first (fail-hard).
    bool any_legal = false;
    for (int32_t i = ply_move_start[search_ply]; i < ply_move_start[search_ply + 1]; i++) {
        pick_best_move(i);
        Move m = move_stack[i].move;
        if (!make_move_fast(m)) continue;
        any_legal = true;
        if (at_root) {
            root_moves_begun++;
            root_move_now = m;
        }
        int32_t score = -search(-beta, -alpha, depth - 1);
        unmake_move();
        if (score > alpha) {
            int32_t& h = history_scores[move_from(m)][move_to(m)];
            h = saturating_add(h, depth);
            if (score >= beta) return beta;
            alpha = score;
            update_line(m);
        }
    }
    // Step 9. No legal move: mate (shorter mates score further from 0) or stalemate.
    if (!any_legal) return in_check ? -10000 + search_ply : 0;
    // Step 10. The fifty-move rule, after the loop so that a mate takes precedence.
    if (halfmove_clock >= 100) return 0;
    // Step 11.
    return alpha;
}

}  // namespace

int32_t quiescence(int32_t alpha, int32_t beta) {
    sync_board_state();
    return quiesce(alpha, beta);
}

int32_t alpha_beta(int32_t alpha, int32_t beta, int32_t depth) {
    sync_board_state();
    return search(alpha, beta, depth);
}

void run_search(const SearchReporter* reporter) {
    // Step 1. The book answers without a search.
    book_answered = false;
    int32_t book_move = book_pick_move();
    if (book_move != -1) {
        pv_moves[0][0] = Move(book_move);
        book_answered = true;
        return;
    }
    search_aborted = false;
    try {
        // Step 2. Start the clock and clear the tables.
        search_start_ms = search_clock();
        int32_t budget = time_budget_ms < 0 ? 0 : time_budget_ms;  // as set_search_deadline
        search_stop_ms = int32_t(uint32_t(search_start_ms) + uint32_t(budget));
        search_ply = 0;
        node_count = 0;
        std::memset(pv_moves, 0, sizeof pv_moves);
        std::memset(history_scores, 0, sizeof history_scores);
        sync_board_state();
        if (reporter && reporter->started) reporter->started();
        // Step 3. Deepen one ply at a time until the depth limit or a mate score. The limit is
        // read at every step, so that a front end can set it while the search runs.
        for (int32_t depth = 1; depth <= last_depth(); depth++) {
            pv_follow = true;
            iteration_depth = depth;
            root_moves_begun = 0;
            int32_t score = search(-10000, 10000, depth);
            if (reporter && reporter->iteration) reporter->iteration(depth, score);
            if (score > 9000 || score < -9000) break;
            if (depth >= last_depth()) break;  // no step past the largest depth
        }
    } catch (const SearchAbort&) {
        // Step 4. Out of time: take back every move still on the board.
        while (search_ply != 0) unmake_move();
    }
}

}  // namespace orza
