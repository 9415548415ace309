// SPDX-License-Identifier: MIT
// The search: iterative deepening over a fail-hard alpha-beta with a capture-only quiescence.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "book/book.h"
#include "eval/eval.h"
#include "eval/modern_eval.h"
#include "position/board.h"

namespace orza {

constexpr int32_t UNLIMITED_TIME_MS = 33554432;
constexpr int32_t DEFAULT_DEPTH_LIMIT = 4;
constexpr int32_t TIMED_DEPTH_LIMIT = 32;
// The most lines one search gives (MultiPV).
constexpr int32_t MAX_LINES = 256;

// A line of moves from the root.
struct SearchLine {
    int32_t length = 0;
    Move moves[PLY_CAPACITY];
};

// A set of root moves (count 0: none).
struct RootMoves {
    int32_t count = 0;
    Move moves[MAX_MOVES_PER_PLY];
};

// What bounds one search. The default value is the console's first setting: depth 4, no time
// limit, the book asked.
struct SearchLimits {
    int32_t depth = DEFAULT_DEPTH_LIMIT;    // the deepest iteration (below 1: none runs)
    int32_t budget_ms = UNLIMITED_TIME_MS;  // from the search's start; a negative one counts as 0
    // The search stops, as at an expired deadline, at the first clock check at which it has
    // counted this many nodes; negative: no such limit.
    int64_t nodes = -1;
    bool book = true;  // the book may answer instead of a search
    // The book answers by position (a game set up from a position other than the initial one)
    // instead of by the game's moves.
    bool book_by_position = false;
    // When not empty, the root plays only these (legal) moves: it keeps its full list, ordering
    // and picking, and passes over every other move where it would make it, so that a list of
    // every legal move searches exactly as no list. A list of no legal move counts as none.
    RootMoves root_moves;
    // The best lines each iteration searches, 1 to MAX_LINES (more than the root has moves to
    // play: as many as it has). Line 1 is the search with one line, node for node in its own
    // tables; line j then passes over the first moves of lines 1 to j - 1 as above.
    int32_t lines = 1;
    // The lines the reporter is shown (run_search; a playing level searches more lines than the
    // GUI asked for): 0, every line searched; else lines 1 to shown_lines only, numbered as a
    // search of shown_lines lines numbers them (with 1, no line number).
    int32_t shown_lines = 0;
    // Asked at every clock check (null: not at all); true stops the search as an expired
    // deadline does.
    bool (*poll)() = nullptr;
    // Read at every clock check after the poll (null: not at all); once another thread sets it,
    // the search stops as with an expired deadline. The modern search's threads stop each other
    // by it.
    const std::atomic<bool>* stop_flag = nullptr;
    // The modern search's time under a clock (negative: none; the classic search ignores both):
    // it begins no iteration once soft_ms have passed, that share scaled by how settled its best
    // move and score are, and hard_ms is its deadline in place of budget_ms.
    int32_t soft_ms = -1;
    int32_t hard_ms = -1;
};

// One finished iteration, or one of its lines, as a reporter receives it.
struct SearchRecord {
    int32_t depth;
    int32_t score;
    int32_t time_ms;  // since the search's start; 0 for a reporter that is not timed
    int64_t nodes;    // counted so far (search_nodes)
    SearchLine line;
    int32_t line_number = 0;  // 1 to the lines searched when more than one was asked for, else 0
};

// A root move with its score, for each line of an iteration.
struct LineChoice {
    Move move;
    int32_t score;
};

// What a search hands back.
struct SearchResult {
    Move move = NO_MOVE;     // the choice; NO_MOVE: none (no legal move, or none found in time)
    bool from_book = false;  // the book answered, without a search
    // The last finished iteration: its depth (0: none finished), score and line.
    int32_t depth = 0;
    int32_t score = 0;
    SearchLine line;
    int64_t nodes = 0;    // counted by the whole search (search_nodes)
    int32_t time_ms = 0;  // the whole search took (no clock is read for a book answer)
    // The last iteration ran to its end (false: a limit or the poll stopped the search inside
    // one, and move is the best that iteration had found, or the one before's).
    bool completed = true;
    // The lines of the last finished iteration, best first (lines[0]: move and score above).
    int32_t line_count = 0;
    LineChoice lines[MAX_LINES];
    // The search stopped inside an iteration in which another root move had already scored
    // better than the first move of line, or before any iteration finished: bound is that
    // iteration's depth, the score that made move best (a lower bound of its score), the
    // nodes and time so far and move's line. A search stopped before any root move had a score
    // answers the first move it may play, in generation order, with the root's evaluation.
    bool lower_bound = false;
    SearchRecord bound{};
    // The reply expected to move: the second move of the line answered (bound's line when
    // lower_bound, else line); NO_MOVE when that line has none, and for a book answer.
    Move ponder = NO_MOVE;
};

// What a search tells its caller; the front end supplies one for each output form, so that the
// search prints nothing itself. Either function may be null.
struct SearchReporter {
    // Once, when the search proper starts (not for a book answer).
    void (*started)();
    // After every finished iteration.
    void (*iteration)(const SearchRecord& record);
    // Whether the records carry the time, one clock reading each (the console's form has none).
    bool timed;
    // Not called by the search: the front end prints the result's bound with it, when it has
    // one, before it answers the move (null: no such line in this form).
    void (*lower_bound)(const SearchRecord& bound);
};

// Scores: a mate found at ply p scores MATE_SCORE - p for the side that mates; every score
// beyond MATE_BOUND either way is a mate (no evaluation comes near: EVAL_BOUND).
constexpr int32_t MATE_SCORE = 10000;
constexpr int32_t MATE_BOUND = 9000;
// The search reads its clock (and the node limit and poll) once every CLOCK_CHECK_INTERVAL
// nodes: when the count of nodes, with CLOCK_CHECK_MASK, is 0.
constexpr int32_t CLOCK_CHECK_INTERVAL = 1024;
constexpr uint32_t CLOCK_CHECK_MASK = CLOCK_CHECK_INTERVAL - 1;

// The modern search's ordering histories (search/modern.cpp), kept from one search to the next.
struct ModernHistory;
struct ModernHistoryFree {
    void operator()(ModernHistory* h) const;
};

// One searcher: the tables and figures of its searches, its limits while one runs, and its
// clock. Each search takes the position it searches; a searcher and its position can exist
// beside others. Large: kept in static storage or on the heap, zero before its constructor runs
// (static storage, or value-initialised: new Searcher()); it is ready once its clock is set.
struct Searcher {
    Searcher() = default;
    // With a pawn table of 2^pawn_bits entries (the modern search's helper threads).
    explicit Searcher(int32_t pawn_bits) : pawns(pawn_bits) {}
    // The clock the search reads: milliseconds that wrap modulo 2^32, of which only differences
    // count. The front end installs its clock before the first search; tests install scripted
    // ones.
    int32_t (*clock)() = nullptr;
    // Deepest iteration whatever the limits say; lowered only by test harnesses (fuzzing).
    int32_t depth_ceiling = INT32_MAX;

    int32_t start_ms = 0;
    int32_t stop_ms = 0;  // the deadline; between searches only it bounds alpha_beta and quiescence
    int32_t node_count = 0;
    // Set at a clock check that stops the search: every frame then returns at once, changing
    // nothing, and run_search takes back the moves still on the board.
    bool aborted = false;
    Move pv_moves[PLY_CAPACITY][PLY_CAPACITY];
    int32_t pv_lengths[PLY_CAPACITY];
    bool pv_follow = false;
    HistoryTable history;
    // A bound on every history score, so that a move scored above it is known to outscore every
    // move scored from the history: raised with each score, 0 when the table is cleared, and
    // worked out again by alpha_beta, after which a caller may have written the table.
    int32_t history_ceiling = 0;

    // The limits of the running search (between searches: none but the deadline), and its
    // progress: node_count has wrapped node_wraps times (the clock check sees every multiple of
    // CLOCK_CHECK_INTERVAL, 0 too).
    bool searching = false;
    uint32_t node_wraps = 0;
    SearchLimits limits_now;
    int32_t iteration_depth = 0;
    int32_t root_moves_begun = 0;
    Move root_move_now = NO_MOVE;
    // A modern search runs with its deadline at limits_now.hard_ms (when set) and counts its
    // soft_ms from soft_from_ms, both moved by limit_running_search.
    bool hard_deadline = false;
    int32_t soft_from_ms = 0;
    // The root's alpha as it began its latest move: the best score of the moves before it.
    int32_t root_alpha = 0;
    // The moves the root passes over where it would make them: those the limits' root moves
    // leave out, then the first moves of the iteration's lines already searched.
    Move passed_moves[MAX_MOVES_PER_PLY];
    int32_t passed_count = 0;

    // A depth-1 node's settled children (search.cpp), by move_stack index.
    uint8_t child_kind[MOVE_STACK_CAPACITY];
    int32_t child_value[MOVE_STACK_CAPACITY];

    // MultiPV: each line's row 0 of the line table as its search left it (which the line
    // follows in the next iteration), with its length and score; and the history of line 1,
    // which the other lines change and which is put back for the next iteration's line 1.
    Move line_rows[MAX_LINES][PLY_CAPACITY];
    int32_t line_lengths[MAX_LINES];
    int32_t line_scores[MAX_LINES];
    HistoryTable line1_history;
    int32_t line1_history_ceiling = 0;
    int32_t line_now = 0;  // the line being searched (0: line 1)

    // The evaluation's table of pawn placements, and the modern search's.
    PawnTable pawns;
    ModernPawnTable modern_pawns;
    // The modern search's histories, made at its first search (none: not yet).
    std::unique_ptr<ModernHistory, ModernHistoryFree> modern_history;
};

// Chooses a move for the position pos with the searcher s, the book first (when there is one) when limits
// allow it; reporter
// may be null (nothing reported). The board is left as it was, and so is the root's move list.
SearchResult run_search(Searcher& s, Position& pos, Book* book, const SearchLimits& limits,
                        const SearchReporter* reporter);

// For a front end's poll, while its search runs: the progress so far, for status reports (the
// iteration's depth, the nodes, how many legal root moves it has begun and the one in hand).
struct SearchProgress {
    int32_t depth;
    int64_t nodes;
    int32_t root_moves_begun;
    Move root_move;
};
SearchProgress search_progress(const Searcher& s);
// The nodes of the running search, or of the last one, counted in 64 bits: node_count wraps
// modulo 2^32 for the clock check, and a long analysis passes 2^31 within minutes.
int64_t search_nodes(const Searcher& s);
// Moves the running search's deadline to budget_ms from now (a negative budget counts as 0).
void set_search_deadline(Searcher& s, int32_t budget_ms);
// The running search goes on under the depth and node limit of limits, with its budget (a
// modern search: its soft and hard times) counted from now. True when the iteration under way is already deeper than
// that depth (the poll then stops the search); with no search running, nothing changes (false).
bool limit_running_search(Searcher& s, const SearchLimits& limits);

// The two searches from the position, on the searcher's tables as they stand (for tests); between
// searches only the deadline stop_ms bounds them. Once s.aborted is set the value means nothing.
int32_t alpha_beta(Searcher& s, Position& pos, int32_t alpha, int32_t beta, int32_t depth);
int32_t quiescence(Searcher& s, Position& pos, int32_t alpha, int32_t beta);
// Lifts the previous iteration's move at this ply to the front of the ordering.
void promote_pv_move(Searcher& s, Position& pos);
// Brings the best-scored remaining move of the ply to entry i.
void pick_best_move(Position& pos, int32_t i);
// Stops the search (sets s.aborted, true) once the deadline has passed, the node limit is reached
// or the poll says stop.
bool check_clock(Searcher& s);

}  // namespace orza
