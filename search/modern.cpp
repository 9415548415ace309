// SPDX-License-Identifier: MIT
// The modern search on the transposition table.
#include "search/modern.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "eval/eval.h"
#include "eval/modern_eval.h"
#include "position/attacks.h"
#include "position/keys.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/see.h"

namespace orza {

namespace {

constexpr int32_t LAST_PLY = PLY_CAPACITY - 1;
constexpr int32_t LAST_GAME_PLY = GAME_RECORD_CAPACITY - 1;

// Ordering scores, all above the generator's: the table's move, captures that do not lose
// material (by victim, then capture history), the two killers and the countermove, quiet moves
// by their histories, then the captures that lose material.
constexpr int32_t TABLE_MOVE_SCORE = 1 << 30;
constexpr int32_t GOOD_CAPTURE_SCORE = 1 << 28;
constexpr int32_t KILLER_SCORE = 1 << 26;
constexpr int32_t QUIET_SCORE = 1 << 24;
constexpr int32_t BAD_CAPTURE_SCORE = 1 << 20;
// Quiet moves wait with this score, above every history score, until the search reaches them.
constexpr int32_t QUIET_PENDING = KILLER_SCORE - 1;
// Every history entry stays within this either way (gravity: a bonus counts less the nearer the
// entry already stands to it).
constexpr int32_t HISTORY_MAX = 16384;
constexpr int32_t EVAL_NONE = -32000;

inline uint64_t mix64(uint64_t x) {
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ull;
    x ^= x >> 32;
    return x;
}

// A coloured piece on a square, for the continuation and capture histories; NO_PIECE_SQUARE:
// no move (a null move, or before the root).
constexpr int32_t PIECE_SQUARES = 12 * 64;
constexpr int32_t NO_PIECE_SQUARE = -1;
// Correction history: by side and pawn placement, the running mean of how far the searches'
// results stood from the static evaluation, in 1/CORRECTION_GRAIN centipawns, added to it.
constexpr int32_t CORRECTION_BITS = 14;
constexpr int32_t CORRECTION_GRAIN = 256;
constexpr int32_t CORRECTION_MAX = 64 * CORRECTION_GRAIN;

inline int32_t piece_square(int32_t color, int32_t piece, int32_t square) { return (color * 6 + piece) * 64 + square; }

// What a search keeps of each ply on the line: the static evaluation (EVAL_NONE in check), the
// piece and square of the move made there, and whether the node is expected to fail high.
struct Frame {
    int32_t eval = EVAL_NONE;
    int32_t moved = NO_PIECE_SQUARE;
    bool cut = false;  // expected to fail high (set by the parent before the node's search)
};

}  // namespace

// The ordering tables the searches of a game keep: the quiet moves' history by side, from and
// to, the continuation history (a quiet move's record after the moves one and two plies
// before), the capture history and the countermoves.
struct ModernHistory {
    int16_t quiet[2][64][64];
    int16_t continuation[PIECE_SQUARES][PIECE_SQUARES];
    int16_t captures[PIECE_SQUARES][6];
    Move counter[PIECE_SQUARES];
    int32_t correction[2][1 << CORRECTION_BITS];
};

void ModernHistoryFree::operator()(ModernHistory* h) const { delete h; }

void clear_modern_history(Searcher& s) {
    if (s.modern_history) std::memset(static_cast<void*>(s.modern_history.get()), 0, sizeof(ModernHistory));
}

namespace {

// The searcher's histories, made empty when it has none yet.
ModernHistory& history_of(Searcher& s) {
    if (!s.modern_history) s.modern_history.reset(new ModernHistory());
    return *s.modern_history;
}

// The correction entry of the side to move's pawn placement.
inline int32_t& correction_of(ModernHistory& t, const Position& pos) {
    const uint64_t pawns = pos.piece_bits[P_PAWN];
    const uint64_t h =
        mix64((pawns & pos.color_bits[WHITE]) ^ mix64((pawns & pos.color_bits[BLACK]) + 0x9e3779b97f4a7c15ull));
    return t.correction[pos.side_to_move][h >> (64 - CORRECTION_BITS)];
}

// What one search keeps beside the searcher: its table, the killers and frames of every ply,
// and the searcher's histories.
struct Modern {
    Searcher& s;
    Position& pos;
    TranspositionTable& table;
    ModernHistory& t;
    Move killers[PLY_CAPACITY + 1][2];
    Frame frames[PLY_CAPACITY + 1];
};

inline bool count_node(Searcher& s) {
    s.node_count = int32_t(uint32_t(s.node_count) + 1u);
    return (uint32_t(s.node_count) & CLOCK_CHECK_MASK) == 0 && check_clock(s);
}

// The move at ply p heads the line, followed by the line of ply p + 1.
inline void update_line(Searcher& s, int32_t p, Move m) {
    s.pv_moves[p][p] = m;
    for (int32_t j = p + 1; j < s.pv_lengths[p + 1]; j++) s.pv_moves[p][j] = s.pv_moves[p + 1][j];
    s.pv_lengths[p] = s.pv_lengths[p + 1];
}

inline bool is_quiet(Move m) { return !(move_bits(m) & (MB_CAPTURE | MB_PROMOTE | MB_EN_PASSANT)); }

// A history entry moved by bonus towards +-HISTORY_MAX.
template <typename T>
inline void update_history(T& h, int32_t bonus) {
    h = T(h + bonus - h * (bonus < 0 ? -bonus : bonus) / HISTORY_MAX);
}

inline int32_t history_bonus(int32_t depth) { return depth > 13 ? 1600 : depth * depth * 8 + depth * 16; }

// A quiet move that held beta becomes the first killer of its ply, the old first the second.
inline void remember_killer(Move (&killers)[2], Move m) {
    if (killers[0] != m) killers[1] = killers[0], killers[0] = m;
}

// A repetition since the last irreversible move (positions with the same side to move, at least
// four plies back).
inline bool repeated(const Position& pos) {
    int32_t first = pos.game_ply - pos.halfmove_clock;
    if (first < 0) first = 0;
    for (int32_t k = pos.game_ply - 4; k >= first; k -= 2)
        if (pos.game_record[k].saved_position_key == pos.position_key) return true;
    return false;
}

// Whether the side to move has a piece other than pawns and king (null moves are safe enough).
inline bool has_pieces(const Position& pos) {
    const uint64_t own = pos.color_bits[pos.side_to_move];
    return (own & ~(pos.piece_bits[P_PAWN] | pos.piece_bits[P_KING])) != 0;
}

// The null move: the side to move passes. Nothing of the board changes; the game record is
// not written, and the halfmove clock restarts so that no repetition is seen across it.
struct NullUndo {
    int32_t ep_target, halfmove_clock;
    uint32_t position_key, board_key;
};

inline NullUndo make_null_move(Position& pos) {
    NullUndo u{pos.ep_target, pos.halfmove_clock, pos.position_key, pos.board_key};
    pos.board_key ^= side_key ^ (pos.ep_target == -1 ? 0 : ep_keys[pos.ep_target]);
    pos.position_key = pos.board_key;
    pos.ep_target = -1;
    pos.halfmove_clock = 0;
    pos.side_to_move ^= 1;
    // The child's list starts where this node's would.
    pos.ply_move_start[pos.search_ply + 1] = pos.ply_move_start[pos.search_ply];
    pos.search_ply++;
    return u;
}

inline void unmake_null_move(Position& pos, const NullUndo& u) {
    pos.search_ply--;
    pos.side_to_move ^= 1;
    pos.ep_target = u.ep_target;
    pos.halfmove_clock = u.halfmove_clock;
    pos.position_key = u.position_key;
    pos.board_key = u.board_key;
}

// Late-move reductions by depth and move number: about ln(depth) ln(moves) / 2.2.
struct ReductionTable {
    int8_t r[64][64];
};
ReductionTable make_reductions() {
    ReductionTable t{};
    for (int32_t d = 1; d < 64; d++)
        for (int32_t m = 1; m < 64; m++) t.r[d][m] = int8_t(0.7 + std::log(double(d)) * std::log(double(m)) / 2.2);
    return t;
}
const ReductionTable reductions = make_reductions();
inline int32_t reduction(int32_t depth, int32_t move_number) {
    return reductions.r[depth < 63 ? depth : 63][move_number < 63 ? move_number : 63];
}

// Whether move m of the side to move gives check, worked out before it is made (castling: taken
// to give check, which keeps it from being pruned).
inline bool gives_check(const Position& pos, Move m) {
    const BitGeometry& g = bit_geometry;
    const int32_t us = pos.side_to_move, from = move_from(m), to = move_to(m), bits = move_bits(m);
    if (bits & MB_CASTLE) return true;
    const uint64_t kings = pos.piece_bits[P_KING] & pos.color_bits[us ^ 1];
    if (!kings) return false;
    const int32_t king = lowest_square(kings);
    const uint64_t king_bit = uint64_t(1) << king;
    uint64_t occupied = ((pos.color_bits[WHITE] | pos.color_bits[BLACK]) ^ (uint64_t(1) << from)) | uint64_t(1) << to;
    if (bits & MB_EN_PASSANT) occupied ^= uint64_t(1) << (us == WHITE ? to + 8 : to - 8);
    const int32_t piece = (bits & MB_PROMOTE) ? move_promotion(m) : pos.board_piece[from];
    switch (piece) {
        case P_PAWN:
            if (g.pawn_attacks[us][to] & king_bit) return true;
            break;
        case P_KNIGHT:
            if (g.knight[to] & king_bit) return true;
            break;
        case P_BISHOP:
            if (bishop_attacks(to, occupied) & king_bit) return true;
            break;
        case P_ROOK:
            if (rook_attacks(to, occupied) & king_bit) return true;
            break;
        case P_QUEEN:
            if ((bishop_attacks(to, occupied) | rook_attacks(to, occupied)) & king_bit) return true;
            break;
        default: break;
    }
    // A line the move opens onto the king: through the square it leaves (or the pawn it takes en
    // passant) only, as nothing gives check before the move.
    uint64_t opened = uint64_t(1) << from;
    if (bits & MB_EN_PASSANT) opened |= uint64_t(1) << (us == WHITE ? to + 8 : to - 8);
    if (!(opened & (g.bishop_lines[king] | g.rook_lines[king]))) return false;
    const uint64_t own = pos.color_bits[us] & ~(uint64_t(1) << from);
    return (bishop_attacks(king, occupied) & own & (pos.piece_bits[P_BISHOP] | pos.piece_bits[P_QUEEN])) ||
           (rook_attacks(king, occupied) & own & (pos.piece_bits[P_ROOK] | pos.piece_bits[P_QUEEN]));
}

// Swaps entries i and best of the list and of its keys.
inline void take_move(ScoredMove* list, int32_t* keys, int32_t i, int32_t best) {
    const int32_t top = keys[best];
    const ScoredMove t = list[i];
    list[i] = list[best];
    list[best] = t;
    keys[best] = keys[i];
    keys[i] = top;
}

// Brings the best-scored move of entries i to end - 1 to entry i (the first of equals). keys
// holds the scores apart from the moves, for a scan the compiler can vectorise.
inline void pick_move(ScoredMove* list, int32_t* keys, int32_t i, int32_t end) {
    int32_t top = keys[i];
    for (int32_t j = i + 1; j < end; j++) top = keys[j] > top ? keys[j] : top;
    int32_t best = i;
    while (keys[best] != top) best++;
    take_move(list, keys, i, best);
}

// The captured piece of a capture (a pawn for en passant).
inline int32_t victim_of(const Position& pos, Move m) {
    return (move_bits(m) & MB_EN_PASSANT) ? P_PAWN : pos.board_piece[move_to(m)];
}

int32_t quiesce(Modern& c, int32_t alpha, int32_t beta) {
    Searcher& s = c.s;
    Position& pos = c.pos;
    if (count_node(s)) return 0;
    const int32_t ply = pos.search_ply;
    s.pv_lengths[ply] = ply;
    const bool pv_node = beta - alpha > 1;
    // The table: any bound that settles the window ends the node outside the principal line.
    const uint64_t key = table_key(pos);
    Move table_move = NO_MOVE;
    TableEntry e;
    int32_t table_score = 0;
    uint8_t table_bound = BOUND_NONE;
    if (c.table.probe(key, e)) {
        table_move = e.move;
        table_score = score_from_table(e.score, ply);
        table_bound = e.bound();
        if (!pv_node && ((table_bound == BOUND_LOWER && table_score >= beta) ||
                         (table_bound == BOUND_UPPER && table_score <= alpha) || table_bound == BOUND_EXACT))
            return table_score;
    }
    // In check every move is tried and none may stand pat: no move is mate.
    const bool in_check = king_in_check_synced(pos, pos.side_to_move);
    if (ply >= LAST_PLY || pos.game_ply >= LAST_GAME_PLY) return modern_evaluate_synced(pos, s.modern_pawns);
    int32_t stand = in_check
                        ? -MATE_SCORE + ply
                        : modern_evaluate_keyed(pos, s.modern_pawns, key) + correction_of(c.t, pos) / CORRECTION_GRAIN;
    // A bound from the table on the same side is a better guess than the evaluation.
    if (!in_check && table_bound != BOUND_NONE && table_score > -MATE_BOUND && table_score < MATE_BOUND &&
        (table_bound & (table_score > stand ? BOUND_LOWER : BOUND_UPPER)))
        stand = table_score;
    if (stand >= beta) return stand;
    const int32_t alpha_before = alpha;
    if (stand > alpha) alpha = stand;
    int32_t best = stand;
    Move best_move = NO_MOVE;
    if (in_check)
        generate_moves_synced(pos);
    else
        generate_captures_synced(pos);
    const int32_t first = pos.ply_move_start[ply], end = pos.ply_move_start[ply + 1];
    for (int32_t i = first; i < end; i++)
        if (pos.move_stack[i].move == table_move) pos.move_stack[i].order_score = TABLE_MOVE_SCORE;
    for (int32_t i = first; i < end; i++) {
        pick_best_move(pos, i);
        const Move m = pos.move_stack[i].move;
        if (!in_check && !(move_bits(m) & MB_PROMOTE)) {
            const int32_t victim = victim_of(pos, m);
            // Delta: even the piece taken and a margin leave the score below alpha.
            if (stand + see_value[victim] + 150 <= alpha) continue;
            // Captures that lose material.
            if (see_value[victim] < see_value[pos.board_piece[move_from(m)]] && !see_at_least(pos, m, 0)) continue;
        }
        if (!make_move_synced(pos, m)) continue;
        const int32_t score = -quiesce(c, -beta, -alpha);
        unmake_move(pos);
        if (s.aborted) return 0;
        if (score > best) {
            best = score;
            if (score > alpha) {
                best_move = m;
                if (score >= beta) break;
                alpha = score;
                update_line(s, ply, m);
            }
        }
    }
    // An entry of the main search stays: it is worth more than this one.
    if (table_bound == BOUND_NONE || e.depth == 0) {
        const uint8_t bound = best >= beta ? BOUND_LOWER : alpha > alpha_before ? BOUND_EXACT : BOUND_UPPER;
        c.table.store(key, best_move, score_to_table(best, ply), 0, bound);
    }
    return best;
}

// The main search, one function in numbered steps as strong engines write it: the steps share
// most of the node's state (window, evaluation, table entry, move list), which split into
// functions would pass a dozen values about on the hottest path. Hence the one exception to
// the function size limit.
// NOLINTNEXTLINE(readability-function-size)
int32_t search(Modern& c, int32_t alpha, int32_t beta, int32_t depth, bool null_allowed) {
    Searcher& s = c.s;
    Position& pos = c.pos;
    ModernHistory& t = c.t;
    const int32_t ply = pos.search_ply;
    if (depth <= 0) return quiesce(c, alpha, beta);
    if (count_node(s)) return 0;
    s.pv_lengths[ply] = ply;
    // Step 1. A repetition since the last irreversible move is a draw; the per-ply tables and the game
    // record end.
    if (repeated(pos)) return 0;
    if (ply >= LAST_PLY || pos.game_ply >= LAST_GAME_PLY) return modern_evaluate_synced(pos, s.modern_pawns);
    // Step 2. No mate found from here can be shorter than one already in hand.
    if (alpha < -MATE_SCORE + ply) alpha = -MATE_SCORE + ply;
    if (beta > MATE_SCORE - ply - 1) beta = MATE_SCORE - ply - 1;
    if (alpha >= beta) return alpha;
    const bool pv_node = beta - alpha > 1;
    const bool in_check = king_in_check_synced(pos, pos.side_to_move);
    // The root's move, the frame below ply 1, is read from the game record.
    if (ply == 1) {
        const int32_t to = move_to(pos.game_record[pos.game_ply - 1].move);
        c.frames[0].moved = piece_square(pos.board_color[to], pos.board_piece[to], to);
    }

    // Step 3. The table: a deep enough bound ends the node (not in the principal line, and not near the
    // fifty-move rule, which the entry does not know of).
    Frame& frame = c.frames[ply];
    const bool cut_node = frame.cut && !pv_node;
    Frame& child = c.frames[ply + 1];
    const uint64_t key = table_key(pos);
    Move table_move = NO_MOVE;
    TableEntry e;
    int32_t table_score = 0, table_depth = 0;
    uint8_t table_bound = BOUND_NONE;
    if (c.table.probe(key, e)) {
        table_move = e.move;
        table_score = score_from_table(e.score, ply);
        table_depth = e.depth;
        table_bound = e.bound();
        if (!pv_node && table_depth >= depth && pos.halfmove_clock < 80 &&
            ((table_bound == BOUND_LOWER && table_score >= beta) ||
             (table_bound == BOUND_UPPER && table_score <= alpha) || table_bound == BOUND_EXACT)) {
            // A quiet move that holds beta from the table is this ply's killer and gains history.
            if (table_score >= beta && table_move != NO_MOVE && is_quiet(table_move) &&
                pos.board_color[move_from(table_move)] == pos.side_to_move) {
                remember_killer(c.killers[ply], table_move);
                update_history(t.quiet[pos.side_to_move][move_from(table_move)][move_to(table_move)],
                               history_bonus(depth));
            }
            return table_score;
        }
    }

    // Step 4. The static evaluation, and what the pruning before the moves reads from it.
    // The evaluation as the correction history has it.
    int32_t* const correction = in_check ? nullptr : &correction_of(t, pos);
    const int32_t raw_eval = in_check ? EVAL_NONE : modern_evaluate_keyed(pos, s.modern_pawns, key);
    const int32_t eval = in_check ? EVAL_NONE : raw_eval + *correction / CORRECTION_GRAIN;
    frame.eval = eval;
    // For the pruning below, a bound from the table on the right side is a better estimate.
    int32_t estimate = eval;
    if (!in_check && table_bound != BOUND_NONE && table_score > -MATE_BOUND && table_score < MATE_BOUND &&
        (table_bound & (table_score > eval ? BOUND_LOWER : BOUND_UPPER)))
        estimate = table_score;
    // Improving: the evaluation is above the one of this side's previous move (unknown: yes).
    const bool improving =
        !in_check && (ply < 2 || c.frames[ply - 2].eval == EVAL_NONE || eval > c.frames[ply - 2].eval);
    // No pruning in check or with a mate score in the window.
    const bool may_prune = !in_check && alpha > -MATE_BOUND && beta < MATE_BOUND;
    // Step 5. Reverse futility: near the leaves, an evaluation far above beta holds it.
    if (!pv_node && may_prune && depth <= 8 && estimate - 80 * (depth - improving) >= beta) return estimate;
    // Step 6. Null move: when passing still holds beta at a reduced depth, a move will too.
    if (!pv_node && may_prune && null_allowed && depth >= 3 && estimate >= beta && has_pieces(pos)) {
        int32_t r = 3 + depth / 3 + ((estimate - beta) / 200 < 3 ? (estimate - beta) / 200 : 3);
        if (r > depth - 1) r = depth - 1;
        frame.moved = NO_PIECE_SQUARE;
        child.cut = !cut_node;
        const NullUndo u = make_null_move(pos);
        int32_t score = -search(c, -beta, -beta + 1, depth - 1 - r, false);
        unmake_null_move(pos, u);
        if (s.aborted) return 0;
        if (score >= beta) return score > MATE_BOUND ? beta : score;
    }
    // Step 7. Without a move from the table this node is probably not worth its full depth.
    if (table_move == NO_MOVE && depth >= 4) depth--;

    const int32_t prev1 = ply >= 1 ? c.frames[ply - 1].moved : NO_PIECE_SQUARE;
    const int32_t prev2 = ply >= 2 ? c.frames[ply - 2].moved : NO_PIECE_SQUARE;
    int16_t* const cont1 = prev1 != NO_PIECE_SQUARE ? t.continuation[prev1] : nullptr;
    int16_t* const cont2 = prev2 != NO_PIECE_SQUARE ? t.continuation[prev2] : nullptr;
    const int32_t prev4 = ply >= 4 ? c.frames[ply - 4].moved : NO_PIECE_SQUARE;
    int16_t* const cont4 = prev4 != NO_PIECE_SQUARE ? t.continuation[prev4] : nullptr;
    const Move counter = prev1 != NO_PIECE_SQUARE ? t.counter[prev1] : NO_MOVE;
    const int32_t us = pos.side_to_move;

    // Step 8. The moves, scored for ordering: quiet ones only when the search reaches them.
    generate_moves_synced(pos);
    const int32_t first = pos.ply_move_start[ply];
    int32_t end = pos.ply_move_start[ply + 1];
    ScoredMove* const list = pos.move_stack;
    int32_t* const keys = pos.selection_keys;
    const Move k0 = c.killers[ply][0], k1 = c.killers[ply][1];
    int32_t table_index = -1;
    for (int32_t i = first; i < end; i++) {
        ScoredMove& sm = pos.move_stack[i];
        const Move m = sm.move;
        const int32_t from = move_from(m), to = move_to(m);
        if (m == table_move) {
            sm.order_score = TABLE_MOVE_SCORE;
            table_index = i;
        } else if (!is_quiet(m)) {
            if (move_bits(m) & MB_PROMOTE) {
                sm.order_score = move_promotion(m) == P_QUEEN ? GOOD_CAPTURE_SCORE + 8000 : BAD_CAPTURE_SCORE;
            } else {
                const int32_t victim = victim_of(pos, m), mover = pos.board_piece[from];
                const bool good = see_value[victim] >= see_value[mover] || see_at_least(pos, m, 0);
                sm.order_score = (good ? GOOD_CAPTURE_SCORE : BAD_CAPTURE_SCORE) + 8 * see_value[victim] +
                                 t.captures[piece_square(us, mover, to)][victim] / 16;
            }
        } else if (m == k0) {
            sm.order_score = KILLER_SCORE + 2;
        } else if (m == k1) {
            sm.order_score = KILLER_SCORE + 1;
        } else if (m == counter) {
            sm.order_score = KILLER_SCORE;
        } else {
            sm.order_score = QUIET_PENDING;
        }
        keys[i] = sm.order_score;
    }

    // Step 9. The moves in order: pruned, extended or reduced, searched, and the histories
    // taught by the one that holds beta.
    int32_t best = -MATE_SCORE, legal = 0;
    Move best_move = NO_MOVE;
    const int32_t alpha_before = alpha;
    bool pruned = false;
    Move quiets_tried[MAX_MOVES_PER_PLY], captures_tried[MAX_MOVES_PER_PLY];
    int32_t quiet_count = 0, capture_count = 0;
    for (int32_t i = first; i < end; i++) {
        // The table's move, when in the list, scores above every other.
        if (i == first && table_index >= 0)
            take_move(list, keys, i, table_index);
        else
            pick_move(list, keys, i, end);
        // The quiet moves' turn: now they are worth their histories.
        if (keys[i] == QUIET_PENDING) {
            for (int32_t k = i; k < end; k++)
                if (keys[k] == QUIET_PENDING) {
                    const int32_t from = move_from(list[k].move), to = move_to(list[k].move);
                    const int32_t ps = piece_square(us, pos.board_piece[from], to);
                    keys[k] = list[k].order_score = QUIET_SCORE + t.quiet[us][from][to] + (cont1 ? cont1[ps] : 0) +
                                                    (cont2 ? cont2[ps] : 0) + (cont4 ? cont4[ps] / 2 : 0);
                }
            pick_move(list, keys, i, end);
        }
        const Move m = list[i].move;
        const int32_t order = list[i].order_score;
        const bool quiet = is_quiet(m);
        const bool checks = gives_check(pos, m);
        // Checks that do not lose material are searched a ply deeper.
        const bool extend = checks && see_at_least(pos, m, 0);
        // Pruning near the leaves once a move has held off a mate: late quiet moves, quiet moves
        // whose evaluation and margin stay below alpha or whose history is bad, and moves that
        // lose too much material.
        if (may_prune && legal > 0 && best > -MATE_BOUND && !checks) {
            const int32_t lmr_depth = depth - 1 - reduction(depth, legal + 1);
            if (quiet) {
                if (!pv_node && depth <= 8 && legal >= (3 + depth * depth) / (2 - improving)) {
                    // The rest of the list keeps only the captures and the checks.
                    int32_t kept = i + 1;
                    for (int32_t k = i + 1; k < end; k++)
                        if (!is_quiet(list[k].move) || gives_check(pos, list[k].move))
                            keys[kept] = keys[k], list[kept++] = list[k];
                    end = kept;
                    pruned = true;
                    continue;
                }
                const bool special = order >= KILLER_SCORE;
                if (!special && lmr_depth <= 6 && eval + 100 + 100 * lmr_depth <= alpha) {
                    pruned = true;
                    continue;
                }
                if (!special && lmr_depth <= 3 && order - QUIET_SCORE < -3000 * depth) {
                    pruned = true;
                    continue;
                }
                if (lmr_depth <= 7 && !see_at_least(pos, m, -20 * lmr_depth * lmr_depth)) {
                    pruned = true;
                    continue;
                }
            } else if (depth <= 6 && order < GOOD_CAPTURE_SCORE && !see_at_least(pos, m, -90 * depth)) {
                pruned = true;
                continue;
            }
        }
        const int32_t moved_piece = pos.board_piece[move_from(m)];
        if (!make_move_synced(pos, m)) continue;
        legal++;
        frame.moved = piece_square(us, pos.board_piece[move_to(m)], move_to(m));
        int32_t score;
        const int32_t new_depth = depth - 1 + extend;
        if (legal == 1) {
            child.cut = !pv_node && !cut_node;
            score = -search(c, -beta, -alpha, new_depth, true);
        } else {
            // Late moves are searched shallower first: quiet moves and losing captures.
            int32_t r = 0;
            if (depth >= 3 && (quiet || order < GOOD_CAPTURE_SCORE)) {
                r = reduction(depth, legal);
                if (pv_node) r--;
                if (!improving) r++;
                if (cut_node) r++;
                // A node that once was exact is likely on the principal line again; a capture
                // from the table makes the quiet moves less likely to matter.
                if (table_bound == BOUND_EXACT) r--;
                if (quiet && table_move != NO_MOVE && !is_quiet(table_move)) r++;
                if (checks || in_check) r--;
                if (quiet) {
                    if (order >= KILLER_SCORE)
                        r--;
                    else
                        r -= (order - QUIET_SCORE) / 6000;
                }
                if (r < 0) r = 0;
                if (r > new_depth - 1) r = new_depth - 1;
            }
            child.cut = r > 0 || !cut_node;
            score = -search(c, -alpha - 1, -alpha, new_depth - r, true);
            if (!s.aborted && score > alpha && r > 0) {
                child.cut = !cut_node;
                score = -search(c, -alpha - 1, -alpha, new_depth, true);
            }
            if (!s.aborted && score > alpha && score < beta) {
                child.cut = false;
                score = -search(c, -beta, -alpha, new_depth, true);
            }
        }
        unmake_move(pos);
        if (s.aborted) return 0;
        if (score > best) {
            best = score;
            if (score > alpha) {
                best_move = m;
                if (score >= beta) {
                    const int32_t bonus = history_bonus(depth);
                    if (quiet) {
                        remember_killer(c.killers[ply], m);
                        if (prev1 != NO_PIECE_SQUARE) t.counter[prev1] = m;
                        const int32_t ps = piece_square(us, moved_piece, move_to(m));
                        update_history(t.quiet[us][move_from(m)][move_to(m)], bonus);
                        if (cont1) update_history(cont1[ps], bonus);
                        if (cont2) update_history(cont2[ps], bonus);
                        if (cont4) update_history(cont4[ps], bonus);
                        for (int32_t q = 0; q < quiet_count; q++) {
                            const Move o = quiets_tried[q];
                            const int32_t ops = piece_square(us, pos.board_piece[move_from(o)], move_to(o));
                            update_history(t.quiet[us][move_from(o)][move_to(o)], -bonus);
                            if (cont1) update_history(cont1[ops], -bonus);
                            if (cont2) update_history(cont2[ops], -bonus);
                            if (cont4) update_history(cont4[ops], -bonus);
                        }
                    } else if (!(move_bits(m) & MB_PROMOTE)) {
                        update_history(t.captures[piece_square(us, moved_piece, move_to(m))][victim_of(pos, m)], bonus);
                    }
                    for (int32_t q = 0; q < capture_count; q++) {
                        const Move o = captures_tried[q];
                        update_history(
                            t.captures[piece_square(us, pos.board_piece[move_from(o)], move_to(o))][victim_of(pos, o)],
                            -bonus);
                    }
                    break;
                }
                alpha = score;
                update_line(s, ply, m);
            }
        }
        if (quiet)
            quiets_tried[quiet_count++] = m;
        else if (!(move_bits(m) & MB_PROMOTE))
            captures_tried[capture_count++] = m;
    }
    if (legal == 0) return in_check ? -MATE_SCORE + ply : 0;
    if (pos.halfmove_clock >= 100) return 0;
    // Step 10. A move passed over might have held alpha: no lower score, a mate least of all, is known.
    if (pruned && best < alpha) best = alpha;
    // Every move failed low: the quiet move that led here held beta one ply up, and gains
    // history there.
    if (best <= alpha_before && prev1 != NO_PIECE_SQUARE && depth >= 2) {
        const Move m = pos.game_record[pos.game_ply - 1].move;
        if (is_quiet(m)) {
            const int32_t bonus = history_bonus(depth);
            update_history(t.quiet[us ^ 1][move_from(m)][move_to(m)], bonus);
            if (prev2 != NO_PIECE_SQUARE) update_history(t.continuation[prev2][prev1], bonus);
        }
    }
    const uint8_t bound = best >= beta ? BOUND_LOWER : alpha > alpha_before ? BOUND_EXACT : BOUND_UPPER;
    // The correction history learns from a result that bounds the evaluation on the side it
    // says, when no capture or promotion made it.
    if (correction && (best_move == NO_MOVE || is_quiet(best_move)) && best > -MATE_BOUND && best < MATE_BOUND &&
        !(bound == BOUND_LOWER && best <= eval) && !(bound == BOUND_UPPER && best >= eval)) {
        const int32_t weight = depth + 1 < 16 ? depth + 1 : 16;
        int32_t v = (*correction * (256 - weight) + (best - raw_eval) * CORRECTION_GRAIN * weight) / 256;
        v = v > CORRECTION_MAX ? CORRECTION_MAX : v < -CORRECTION_MAX ? -CORRECTION_MAX : v;
        *correction = v;
    }
    c.table.store(key, best_move, score_to_table(best, ply), depth, bound);
    return best;
}

int32_t elapsed_ms(Searcher& s) { return int32_t(uint32_t(s.clock()) - uint32_t(s.start_ms)); }

int32_t last_depth(Searcher& s) { return s.limits_now.depth < s.depth_ceiling ? s.limits_now.depth : s.depth_ceiling; }

// The root's moves in the order the next iteration tries them.
struct RootList {
    int32_t count = 0;
    Move moves[MAX_MOVES_PER_PLY];
    // The nodes each move's searches have taken in this deepening, for the time manager.
    int64_t effort[MAX_MOVES_PER_PLY] = {};
};

// The best move of the root search in hand, and its line, as soon as one scores above alpha.
struct RootBest {
    Move move = NO_MOVE;
    int32_t score = 0;
    SearchLine line;
};

// One root search of the moves of list from index `from` on (the earlier ones are the lines
// already searched in this iteration), with the window alpha to beta. best gets every move that
// scores above alpha, with its line.
int32_t search_root(Modern& c, RootList& list, int32_t from, int32_t alpha, int32_t beta, int32_t depth,
                    RootBest& best) {
    Searcher& s = c.s;
    Position& pos = c.pos;
    s.pv_lengths[0] = 0;
    s.root_moves_begun = 0;
    int32_t best_score = -MATE_SCORE;
    for (int32_t i = from; i < list.count; i++) {
        const Move m = list.moves[i];
        const int64_t nodes_before = search_nodes(s);
        make_move_synced(pos, m);
        s.root_moves_begun++;
        s.root_move_now = m;
        s.root_alpha = alpha;
        int32_t score;
        if (i == from) {
            score = -search(c, -beta, -alpha, depth - 1, true);
        } else {
            score = -search(c, -alpha - 1, -alpha, depth - 1, true);
            if (!s.aborted && score > alpha && score < beta) {
                // Already better than every move before it: the best known should the search
                // stop inside its search with the full window, the one before again should that
                // search find it no better after all.
                const RootBest before = best;
                best.move = m;
                best.score = score;
                best.line.length = 1;
                best.line.moves[0] = m;
                score = -search(c, -beta, -alpha, depth - 1, true);
                if (!s.aborted && score <= alpha) best = before;
            }
        }
        unmake_move(pos);
        list.effort[i] += search_nodes(s) - nodes_before;
        if (s.aborted) return best_score;
        if (score > best_score) best_score = score;
        if (score > alpha) {
            best.move = m;
            best.score = score;
            update_line(s, 0, m);
            best.line.length = s.pv_lengths[0];
            for (int32_t k = 0; k < best.line.length; k++) best.line.moves[k] = s.pv_moves[0][k];
            // The new best goes to the front of the lines still to come.
            const int64_t effort = list.effort[i];
            for (int32_t k = i; k > from; k--) list.moves[k] = list.moves[k - 1], list.effort[k] = list.effort[k - 1];
            list.moves[from] = m;
            list.effort[from] = effort;
            if (score >= beta) break;
            alpha = score;
        }
    }
    return best_score;
}

}  // namespace

uint64_t table_key(const Position& pos) {
    uint64_t h = uint64_t(pos.side_to_move) << 40 ^ uint64_t(pos.castle_rights) << 48 ^ uint64_t(pos.ep_target + 1);
    h = mix64(h ^ 0x9e3779b97f4a7c15ull);
    h = mix64(h ^ pos.color_bits[WHITE]);
    h = mix64(h ^ pos.color_bits[BLACK]);
    for (int32_t p = P_PAWN; p <= P_KING; p++) h = mix64(h + pos.piece_bits[p]);
    return h ^ pos.board_key;
}

namespace {

// What the threads of one search share besides the table, on a cache line of its own: the stop
// flag of the helpers, and whether a helper has finished its deepening (the main search then
// stops too). It lives for one search, on the stack of the thread that runs it.
struct alignas(64) SharedState {
    std::atomic<bool> helpers_stop{false};
    std::atomic<bool> helper_done{false};
};

int32_t helper_clock() { return 0; }

// Helpers pass over some depths so that they search deeper than the main search and each other
// at times: helper h skips depth d when ((d + phase) / size) is odd, by the rows below.
constexpr int32_t SKIP_ROWS = 20;
constexpr int32_t SKIP_SIZE[SKIP_ROWS] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int32_t SKIP_PHASE[SKIP_ROWS] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
inline bool helper_skips(int32_t helper, int32_t depth) {
    const int32_t row = (helper - 1) % SKIP_ROWS;
    return ((depth + SKIP_PHASE[row]) / SKIP_SIZE[row]) % 2 != 0;
}

// A new deepening on searcher s: its limits, clock and deadline, counts and tables.
void begin_deepening(Searcher& s, Position& pos, const SearchLimits& limits) {
    s.limits_now = limits;
    s.searching = true;
    s.aborted = false;
    s.line_now = 0;
    s.start_ms = s.clock();
    // Under a clock the hard time is the deadline, and the soft time counts from the start.
    s.hard_deadline = true;
    s.soft_from_ms = s.start_ms;
    const int32_t given = limits.hard_ms >= 0 ? limits.hard_ms : limits.budget_ms;
    const int32_t budget = given < 0 ? 0 : given;
    s.stop_ms = int32_t(uint32_t(s.start_ms) + uint32_t(budget));
    s.node_count = 0;
    s.node_wraps = 0;
    s.iteration_depth = 0;
    s.root_moves_begun = 0;
    s.root_move_now = NO_MOVE;
    std::memset(s.pv_moves, 0, sizeof s.pv_moves);
    std::memset(s.pv_lengths, 0, sizeof s.pv_lengths);
    std::memset(s.history, 0, sizeof s.history);
    pos.search_ply = 0;
    sync_board_state(pos);
    pos.history = s.history;
}

// The root's moves: the legal ones the limits let it play (all of them when they list none
// that is legal), in generation order, captures and promotions first.
RootList root_moves_of(Position& pos, const RootMoves& listed) {
    RootList list;
    RootList legal;
    generate_moves_synced(pos);
    for (int32_t i = pos.ply_move_start[0]; i < pos.ply_move_start[1]; i++) {
        const Move m = pos.move_stack[i].move;
        if (!make_move_synced(pos, m)) continue;
        unmake_move(pos);
        legal.moves[legal.count++] = m;
        bool kept = listed.count == 0;
        for (int32_t f = 0; f < listed.count && !kept; f++) kept = listed.moves[f] == m;
        if (kept) list.moves[list.count++] = m;
    }
    if (list.count == 0) list = legal;
    // Captures and promotions first, as the generator scores them.
    for (int32_t a = 1; a < list.count; a++) {
        const Move m = list.moves[a];
        int32_t b = a;
        auto capture_like = [](Move x) { return !is_quiet(x); };
        if (capture_like(m))
            while (b > 0 && !capture_like(list.moves[b - 1])) list.moves[b] = list.moves[b - 1], b--;
        list.moves[b] = m;
    }
    return list;
}

// The deepening's answer: its counts, and the move to play with its line, or the lower bound
// of an unfinished iteration, or the first playable move when no line finished.
void finish_result(SearchResult& result, Searcher& s, Position& pos, const SearchLimits& limits, const RootBest& line1,
                   Move first_playable) {
    result.nodes = search_nodes(s);
    result.time_ms = elapsed_ms(s);
    result.completed = !s.aborted;
    const Move shown = result.depth > 0 && result.line.length > 0 ? result.line.moves[0] : NO_MOVE;
    if (s.aborted) {
        if (line1.move != NO_MOVE) {
            result.move = line1.move;
            if (line1.move != shown) {
                result.lower_bound = true;
                result.bound = {s.iteration_depth, line1.score, result.time_ms, result.nodes, line1.line};
                if (limits.lines > 1) result.bound.line_number = 1;
            }
        } else if (shown != NO_MOVE) {
            result.move = shown;
        } else if (first_playable != NO_MOVE) {
            result.move = first_playable;
            SearchLine only{};
            only.length = 1;
            only.moves[0] = first_playable;
            result.lower_bound = true;
            result.bound = {s.iteration_depth, modern_evaluate(pos, s.modern_pawns), result.time_ms, result.nodes,
                            only};
            if (limits.lines > 1) result.bound.line_number = 1;
        }
    } else {
        result.move = shown;
    }
    const SearchLine& answered = result.lower_bound ? result.bound.line : result.line;
    if (answered.length > 1 && answered.moves[0] == result.move) result.ponder = answered.moves[1];
}

// The share of the soft time (percent) within which a new iteration may start, by how sure the
// best move looks: more while it keeps changing or the score falls, less once it has settled for
// `settled` iterations, none for the only move.
int32_t soft_percent(const RootList& list, Move best, int32_t settled, bool score_fell) {
    constexpr int32_t SETTLED_PERCENT[] = {160, 120, 100, 85, 70};
    int32_t percent = SETTLED_PERCENT[settled < 4 ? settled : 4];
    if (score_fell) percent = percent * 13 / 10;
    // The larger the share of the nodes the best move has taken, the surer it is: from half the
    // time when it took them all to two and a half times when it took none.
    int64_t total = 0;
    for (int32_t i = 0; i < list.count; i++) total += list.effort[i];
    if (total > 0 && list.moves[0] == best) {
        const int64_t others_permille = 1000 - list.effort[0] * 1000 / total;
        percent = int32_t(percent * (500 + 2 * others_permille) / 1000);
    }
    return list.count == 1 ? 0 : percent;
}

// One thread's search: the main one (helper 0) with the limits, reporter and result; a helper
// the same deepening on its own position and searcher, passing over some depths but never the
// last, until told to stop or done.
SearchResult deepen(Searcher& s, Position& pos, const SearchLimits& limits, const SearchReporter* reporter,
                    TranspositionTable& table, int32_t helper, std::atomic<bool>* done = nullptr) {
    SearchResult result;
    begin_deepening(s, pos, limits);
    std::unique_ptr<Modern> owned(new Modern{s, pos, table, history_of(s), {}, {}});
    Modern& c = *owned;

    RootList list = root_moves_of(pos, limits.root_moves);
    const Move first_playable = list.count > 0 ? list.moves[0] : NO_MOVE;
    int32_t lines = limits.lines < 1 ? 1 : limits.lines > MAX_LINES ? MAX_LINES : limits.lines;
    if (lines > list.count) lines = list.count > 0 ? list.count : 1;
    if (reporter && reporter->started) reporter->started();

    RootBest line1;  // line 1 of the iteration in hand
    // How many iterations in a row line 1 has kept its move, for the soft time.
    Move settled_move = NO_MOVE;
    int32_t settled = 0;
    // Mated or stalemated at the root: each iteration is the root's one node.
    for (int32_t depth = 1; list.count == 0 && depth <= last_depth(s); depth++) {
        s.iteration_depth = depth;
        s.node_count++;
        result.depth = depth;
        result.score = king_in_check_synced(pos, pos.side_to_move) ? -MATE_SCORE : 0;
        result.line_count = 1;
        result.lines[0] = {NO_MOVE, result.score};
        if (reporter && reporter->iteration)
            reporter->iteration({depth,
                                 result.score,
                                 reporter->timed ? elapsed_ms(s) : 0,
                                 search_nodes(s),
                                 {},
                                 limits.lines > 1 ? 1 : 0});
        if (result.score != 0) break;
    }
    for (int32_t depth = 1; list.count > 0 && depth <= last_depth(s); depth++) {
        if (helper > 0 && depth > 1 && depth < last_depth(s) && helper_skips(helper, depth)) continue;
        s.iteration_depth = depth;
        const bool had_score = result.depth > 0;
        const int32_t score_before = result.score;
        line1 = RootBest{};
        LineChoice choices[MAX_LINES];
        int32_t score = 0;
        // Line 1 in a window around the last score, widened until the score falls inside.
        int32_t delta = 50;
        int32_t alpha = -MATE_SCORE, beta = MATE_SCORE;
        if (depth >= 5 && lines == 1 && result.score > -MATE_BOUND && result.score < MATE_BOUND)
            alpha = result.score - delta, beta = result.score + delta;
        for (;;) {
            score = search_root(c, list, 0, alpha, beta, depth, line1);
            if (s.aborted) break;
            if (score <= alpha && alpha > -MATE_SCORE) {
                alpha = alpha - delta < -MATE_SCORE ? -MATE_SCORE : alpha - delta;
            } else if (score >= beta && beta < MATE_SCORE) {
                beta = beta + delta > MATE_SCORE ? MATE_SCORE : beta + delta;
            } else {
                break;
            }
            delta *= 2;
        }
        if (s.aborted) break;
        choices[0] = {line1.move, score};
        // The other lines, each without the first moves of the lines before it.
        SearchLine other[MAX_LINES];
        other[0] = line1.line;
        for (int32_t j = 1; j < lines && !s.aborted; j++) {
            RootBest b;
            const int32_t sj = search_root(c, list, j, -MATE_SCORE, MATE_SCORE, depth, b);
            if (s.aborted) break;
            choices[j] = {b.move, sj};
            other[j] = b.line;
        }
        if (s.aborted) break;
        result.depth = depth;
        result.score = score;
        result.line = line1.line;
        result.line_count = lines;
        for (int32_t j = 0; j < lines; j++) result.lines[j] = choices[j];
        if (reporter && reporter->iteration) {
            SearchRecord record = {depth, score, reporter->timed ? elapsed_ms(s) : 0, search_nodes(s), result.line};
            for (int32_t j = 0; j < lines; j++) {
                record.score = choices[j].score;
                record.line = other[j];
                record.line_number = limits.lines > 1 ? j + 1 : 0;
                reporter->iteration(record);
            }
        }
        // A mate stops the deepening once the depth has had the room to find a shorter one.
        if (score > MATE_BOUND || score < -MATE_BOUND) {
            const int32_t plies = MATE_SCORE - (score > 0 ? score : -score);
            if (depth >= 2 * plies) break;
        }
        if (depth >= last_depth(s)) break;
        // Under a clock: no new iteration past the soft time's share for this iteration.
        if (helper == 0 && s.limits_now.soft_ms >= 0) {
            settled = line1.move == settled_move ? settled + 1 : 0;
            settled_move = line1.move;
            const int32_t percent = soft_percent(list, line1.move, settled, had_score && score < score_before - 25);
            const int32_t since = int32_t(uint32_t(s.clock()) - uint32_t(s.soft_from_ms));
            if (int64_t(since) * 100 >= int64_t(s.limits_now.soft_ms) * percent) break;
        }
    }
    while (pos.search_ply != 0) unmake_move(pos);
    if (done && !s.aborted) done->store(true, std::memory_order_relaxed);

    finish_result(result, s, pos, limits, line1, first_playable);
    s.limits_now = SearchLimits{};
    s.searching = false;
    s.hard_deadline = false;
    return result;
}

struct FreeDeleter {
    void operator()(Position* p) const { std::free(p); }
};

// A helper's copy of the position in zeroed memory, of the parts in use only: the board and
// the game record so far (the rest of the record and the move lists take memory only as the
// search reaches them).
std::unique_ptr<Position, FreeDeleter> copy_position(const Position& pos) {
    void* memory = std::calloc(1, sizeof(Position));
    if (!memory) return nullptr;
    Position* copy = ::new (memory) Position;
    std::memcpy(static_cast<void*>(copy), &pos, offsetof(Position, move_stack));
    const size_t records = size_t(pos.game_ply < GAME_RECORD_CAPACITY ? pos.game_ply + 1 : GAME_RECORD_CAPACITY);
    std::memcpy(copy->game_record, pos.game_record, records * sizeof pos.game_record[0]);
    std::memcpy(copy->derived_record, pos.derived_record, records * sizeof pos.derived_record[0]);
    return std::unique_ptr<Position, FreeDeleter>(copy);
}

// Entries of a helper's pawn table: 2^12, about 230 kB, where the main search has 2^16.
constexpr int32_t HELPER_PAWN_BITS = 12;

struct Helper {
    std::unique_ptr<Position, FreeDeleter> pos;
    std::unique_ptr<Searcher> searcher;
    std::thread thread;
    SearchResult result;
};

// The helper's finished iteration deeper than the main search's, when one is and the search has
// one line: the result takes its depth, score and line, reported as the main search's last one.
void take_deeper_helper(SearchResult& result, const std::vector<Helper>& helpers, const SearchLimits& limits,
                        const SearchReporter* reporter) {
    if (limits.lines > 1 || result.move == NO_MOVE) return;
    const SearchResult* deepest = nullptr;
    for (const Helper& h : helpers)
        if (h.result.depth > (deepest ? deepest->depth : result.depth) && h.result.line.length > 0) deepest = &h.result;
    if (!deepest) return;
    result.depth = deepest->depth;
    result.score = deepest->score;
    result.line = deepest->line;
    result.line_count = 1;
    result.lines[0] = deepest->lines[0];
    result.move = deepest->line.moves[0];
    result.ponder = deepest->line.length > 1 ? deepest->line.moves[1] : NO_MOVE;
    result.lower_bound = false;
    result.bound = SearchRecord{};
    result.completed = true;
    if (reporter && reporter->iteration)
        reporter->iteration(
            {result.depth, result.score, reporter->timed ? result.time_ms : 0, result.nodes, result.line, 0});
}

}  // namespace

SearchResult run_modern_search(Searcher& s, Position& pos, Book* book, const SearchLimits& limits,
                               const SearchReporter* reporter, TranspositionTable& table, int32_t threads) {
    if (limits.book && book) {
        const int32_t book_move =
            limits.book_by_position ? book_pick_move_by_position(*book, pos) : book_pick_move(*book, pos);
        if (book_move != -1) {
            SearchResult result;
            result.move = Move(book_move);
            result.from_book = true;
            return result;
        }
    }
    // A search bounded by nodes starts from an empty table, so that the same position and limit
    // always give the same answer, as in the classic search.
    if (limits.nodes >= 0) {
        table.clear();
        clear_modern_history(s);
    } else {
        table.new_search();
    }
    // Lazy SMP: helpers search the same root on copies of the position, sharing only the table,
    // until the main search ends.
    std::vector<Helper> helpers(size_t(threads > 1 ? threads - 1 : 0));
    SharedState shared;
    SearchLimits main_limits = limits;
    // With one line, the first thread to finish the deepening ends the search.
    if (!helpers.empty() && limits.lines <= 1) main_limits.stop_flag = &shared.helper_done;
    SearchLimits helper_limits = limits;
    helper_limits.budget_ms = UNLIMITED_TIME_MS;
    helper_limits.nodes = -1;
    helper_limits.lines = 1;
    helper_limits.poll = nullptr;
    helper_limits.stop_flag = &shared.helpers_stop;
    for (size_t k = 0; k < helpers.size(); k++) {
        Helper& h = helpers[k];
        h.pos = copy_position(pos);
        if (!h.pos) {
            helpers.resize(k);
            break;
        }
        h.searcher = std::make_unique<Searcher>(HELPER_PAWN_BITS);
        h.searcher->clock = helper_clock;
        h.searcher->depth_ceiling = s.depth_ceiling;
        // Each helper starts from the main search's histories and keeps its own.
        h.searcher->modern_history.reset(new ModernHistory(history_of(s)));
        h.thread = std::thread([&h, &table, &helper_limits, &shared, k] {
            h.result = deepen(*h.searcher, *h.pos, helper_limits, nullptr, table, int32_t(k) + 1, &shared.helper_done);
        });
    }
    SearchResult result = deepen(s, pos, main_limits, reporter, table, 0);
    shared.helpers_stop.store(true);
    for (Helper& h : helpers) h.thread.join();
    take_deeper_helper(result, helpers, limits, reporter);
    return result;
}

}  // namespace orza
