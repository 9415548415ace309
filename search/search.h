// The search: iterative deepening over a fail-hard alpha-beta with a capture-only quiescence.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace orza {

constexpr int32_t UNLIMITED_TIME_MS = 33554432;
constexpr int32_t DEFAULT_DEPTH_LIMIT = 4;
constexpr int32_t TIMED_DEPTH_LIMIT = 32;

// What a search tells its caller; the front end supplies one for each output form, so that the
// search prints nothing itself. Either function may be null.
struct SearchReporter {
    // Once, when the search proper starts (not for a book answer).
    void (*started)();
    // After every finished iteration: its depth and score; node_count, search_start_ms and the
    // root line (pv_moves[0], pv_lengths[0]) are that iteration's.
    void (*iteration)(int32_t depth, int32_t score);
};

// The clock the search reads: milliseconds that wrap modulo 2^32, of which only differences
// count. The front end installs its clock before the first search; tests install scripted ones.
extern int32_t (*search_clock)();

extern int32_t time_budget_ms;
extern int32_t depth_limit;
extern int32_t search_start_ms;
extern int32_t search_stop_ms;
extern int32_t node_count;
extern bool search_aborted;
extern Move pv_moves[PLY_CAPACITY][PLY_CAPACITY];
extern int32_t pv_lengths[PLY_CAPACITY];
extern bool pv_follow;
// Set when the last run_search was answered by the book.
extern bool book_answered;
// Called at every clock check; a true answer stops the search as an expired deadline does.
extern bool (*search_poll)();
// Deepest iteration whatever depth_limit says; lowered only by test harnesses (fuzzing).
extern int32_t search_depth_ceiling;
// The search stops, as at an expired deadline, at the first clock check at which node_count has
// reached this; negative: no such limit.
extern int64_t node_limit;
// When not empty, the root searches only these moves (the front end lists legal ones).
extern Move root_filter[MAX_MOVES_PER_PLY];
extern int32_t root_filter_count;

// Progress of the running search, for status reports: the iteration's depth, how many legal root
// moves it has begun, and the root move being searched.
extern int32_t iteration_depth;
extern int32_t root_moves_begun;
extern Move root_move_now;

// Chooses a move for the position on the board, the book first; the choice is pv_moves[0][0]
// (NO_MOVE: none). reporter may be null (nothing reported).
void run_search(const SearchReporter* reporter);
int32_t alpha_beta(int32_t alpha, int32_t beta, int32_t depth);
int32_t quiescence(int32_t alpha, int32_t beta);
// Lifts the previous iteration's move at this ply to the front of the ordering.
void promote_pv_move();
// Brings the best-scored remaining move of the ply to entry i.
void pick_best_move(int32_t i);
// Aborts the search (does not return) once the deadline has passed, the node limit is reached or
// search_poll says stop.
void check_clock();
// Moves the running search's deadline to budget_ms from now (a negative budget counts as 0).
void set_search_deadline(int32_t budget_ms);

}  // namespace orza
