// SPDX-License-Identifier: MIT
// Reference search written straight from the engine's algorithms: alpha-beta with the check
// extension, the repetition and fifty-move draws, history and line following, and the capture
// search with stand pat, every child made and searched, on the plain rules and the plain
// evaluation. The equivalence tests compare the engine's search with it node for node. It uses
// the session's position and searcher's tables (node_count, pv_moves, pv_lengths, pv_follow,
// history) as the engine does, and keeps its move lists to itself.
#pragma once

#include <cstdint>
#include <vector>

#include "position/board.h"

namespace plain {

// Thrown when node_count reaches abort_at_node (0: never), at the entry of that node, where the
// engine's clock check would end the search.
struct SearchAborted {};
extern int32_t abort_at_node;

int32_t alpha_beta(int32_t alpha, int32_t beta, int32_t depth);
int32_t quiescence(int32_t alpha, int32_t beta);

struct Iteration {
    int32_t depth, score, nodes;
    std::vector<orza::Move> line;
};

struct SearchResult {
    std::vector<Iteration> iterations;
    bool aborted;
    std::vector<orza::Move> line_at_abort;  // the moves on the board when the search ended
};

// run_search without the book and the clock: the tables cleared, depths 1 to depth_limit until
// a mate score, everything taken back after an abort.
SearchResult run_search(int32_t depth_limit);

}  // namespace plain
