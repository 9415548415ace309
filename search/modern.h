// SPDX-License-Identifier: MIT
// The modern search: iterative deepening over a principal variation search on a transposition
// table, with null-move pruning, late-move reductions, check extensions, killer and history
// ordering, reverse futility and late-move pruning and aspiration windows. Same evaluation,
// limits and results as run_search.
#pragma once

#include <cstdint>

#include "book/book.h"
#include "position/board.h"
#include "search/search.h"
#include "search/tt.h"

namespace orza {

// run_search's contract (the book first when limits allow it, the board and the root's move list
// left as they were, the same result and reports) with the modern search on table, which keeps
// its entries from one search to the next. s holds the limits, clock, progress and line table
// as in run_search, so that set_search_deadline, limit_running_search and search_progress work
// on it while it runs.
// With threads above 1, as many searches run at once on the table (lazy SMP): the helpers on
// copies of the position with searchers of their own, passing over some depths, until this one
// ends; with one line, a helper that finishes the deepening ends it too. The result and reports
// are this thread's, but for a helper's finished iteration deeper than its last, which the
// result then takes and the reporter gets last.
SearchResult run_modern_search(Searcher& s, Position& pos, Book* book, const SearchLimits& limits,
                               const SearchReporter* reporter, TranspositionTable& table, int32_t threads = 1);

// Empties the modern search's histories of s (a new game, or the table cleared), which its
// searches otherwise keep from one to the next.
void clear_modern_history(Searcher& s);

// The position's 64-bit key for the table: the board, side to move, castling rights and
// en-passant target (board_key has 32 bits and no castling rights).
uint64_t table_key(const Position& pos);

}  // namespace orza
