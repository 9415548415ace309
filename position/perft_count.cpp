// SPDX-License-Identifier: MIT
// The counting generator. Each node works out, once, the squares that end a check (the checker
// and the squares between it and the king) and the lines of the pinned pieces (king to pinner);
// every piece's target set is then its attack set masked by them, which gives the legal moves
// directly. The king's steps and castling are tested square by square; en passant, which can
// uncover the king along a rank, is tested on the board it would leave. At the last ply the target
// sets are only counted. Sliding attacks come from the engine's attack tables.
#include "position/perft_count.h"

#include "position/attacks.h"
#include "position/board.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/perft.h"
#include "position/popcnt.h"

// The counter leans on the population count instruction. Where the build does not assume it
// (the default x86-64 target), its functions are compiled for it and run only after the processor
// has been asked (counter_runs_here, below the region).
#if defined(ORZA_ASKS_POPCNT)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("popcnt")
#endif
#endif

namespace orza {

namespace {

constexpr int32_t NO_EP = 64;

constexpr uint64_t bit(int32_t s) { return uint64_t(1) << s; }
inline int32_t bit_count(uint64_t b) { return __builtin_popcountll(b); }

// Sliding attacks come from the engine's tables (rook_attacks, bishop_attacks).

// ---- Geometry by side to move. White moves towards lower square numbers (a8 is 0).

template <int32_t Us>
constexpr uint64_t forward(uint64_t b) {
    return Us == WHITE ? b >> 8 : b << 8;
}
// A pawn capture towards file a, and towards file h.
template <int32_t Us>
constexpr uint64_t forward_west(uint64_t b) {
    return Us == WHITE ? (b & ~FILE_A) >> 9 : (b & ~FILE_A) << 7;
}
template <int32_t Us>
constexpr uint64_t forward_east(uint64_t b) {
    return Us == WHITE ? (b & ~FILE_H) >> 7 : (b & ~FILE_H) << 9;
}
template <int32_t Us>
constexpr int32_t push_step() {
    return Us == WHITE ? -8 : 8;
}
template <int32_t Us>
constexpr uint64_t promotion_rank() {
    return Us == WHITE ? 0xffull : 0xffull << 56;
}
// The rank a pawn reaches with its first single step (a double push crosses it).
template <int32_t Us>
constexpr uint64_t crossing_rank() {
    return Us == WHITE ? 0xffull << 40 : 0xffull << 16;
}

// Colour Us's castling rights; its rules are castle_rules[2 * Us] (king side) and the next.
template <int32_t Us>
constexpr int32_t own_castle_rights() {
    return castle_rules[2 * Us].right | castle_rules[2 * Us + 1].right;
}

// ---- Legality masks of one node.

struct NodeMasks {
    uint64_t own, enemy, occupied;
    uint64_t target;    // where a move of a piece other than the king may end (0 in double check)
    uint64_t pin_line;  // rook-line pins: the squares after the king up to the pinner
    uint64_t pin_diag;  // the same for diagonal pins
    int32_t king;
    bool in_check;
};

template <int32_t Us>
inline NodeMasks node_masks(const CountPosition& p) {
    constexpr int32_t Them = Us ^ 1;
    const BitGeometry& g = bit_geometry;
    NodeMasks m;
    m.own = p.colors[Us];
    m.enemy = p.colors[Them];
    m.occupied = m.own | m.enemy;
    m.king = lowest_square(p.pieces[P_KING] & m.own);
    uint64_t checkers =
        (g.pawn_attacks[Us][m.king] & p.pieces[P_PAWN] & m.enemy) | (g.knight[m.king] & p.pieces[P_KNIGHT] & m.enemy);
    uint64_t check_line = checkers;
    m.pin_line = m.pin_diag = 0;
    // Enemy sliders seen from the king through own pieces only: with no own piece between they
    // give check, with one it is pinned.
    auto see_sliders = [&](uint64_t sliders, uint64_t& pins) {
        for (uint64_t b = sliders; b; b &= b - 1) {
            const int32_t s = lowest_square(b);
            const uint64_t line = g.between[m.king][s] | bit(s), blockers = line & m.own;
            if (!blockers) {
                checkers |= bit(s);
                check_line |= line;
            } else if (!(blockers & (blockers - 1))) {
                pins |= line;
            }
        }
    };
    see_sliders(rook_attacks(m.king, m.enemy) & (p.pieces[P_ROOK] | p.pieces[P_QUEEN]) & m.enemy, m.pin_line);
    see_sliders(bishop_attacks(m.king, m.enemy) & (p.pieces[P_BISHOP] | p.pieces[P_QUEEN]) & m.enemy, m.pin_diag);
    m.in_check = checkers != 0;
    m.target = !checkers ? ~m.own : (checkers & (checkers - 1)) ? 0 : check_line;
    return m;
}

// Whether a piece of the side not to move attacks s on the board given by occupied.
template <int32_t Us>
inline bool attacked(const CountPosition& p, int32_t s, uint64_t occupied) {
    const BitGeometry& g = bit_geometry;
    const uint64_t enemy = p.colors[Us ^ 1];
    return ((g.pawn_attacks[Us][s] & p.pieces[P_PAWN]) | (g.knight[s] & p.pieces[P_KNIGHT]) |
            (g.king[s] & p.pieces[P_KING]) | (bishop_attacks(s, occupied) & (p.pieces[P_BISHOP] | p.pieces[P_QUEEN])) |
            (rook_attacks(s, occupied) & (p.pieces[P_ROOK] | p.pieces[P_QUEEN]))) &
           enemy;
}

// The king's legal steps.
template <int32_t Us>
inline uint64_t king_targets(const CountPosition& p, const NodeMasks& m) {
    const uint64_t without_king = m.occupied ^ bit(m.king);
    uint64_t legal = 0;
    for (uint64_t b = bit_geometry.king[m.king] & ~m.own; b; b &= b - 1) {
        const int32_t s = lowest_square(b);
        if (!attacked<Us>(p, s, without_king)) legal |= bit(s);
    }
    return legal;
}

template <int32_t Us>
inline bool castle_legal(const CountPosition& p, const NodeMasks& m, const CastleRule& w) {
    return (p.castle & w.right) && !(m.occupied & w.empty) && !attacked<Us>(p, w.safe[0], m.occupied) &&
           !attacked<Us>(p, w.safe[1], m.occupied);
}

// An en-passant capture from from, tested on the board it leaves.
template <int32_t Us>
inline bool en_passant_legal(const CountPosition& p, const NodeMasks& m, int32_t from) {
    const BitGeometry& g = bit_geometry;
    const uint64_t victim = bit(p.ep - push_step<Us>());
    const uint64_t occupied = (m.occupied ^ bit(from) ^ victim) | bit(p.ep);
    const uint64_t enemy = m.enemy ^ victim;
    return !(((rook_attacks(m.king, occupied) & (p.pieces[P_ROOK] | p.pieces[P_QUEEN])) |
              (bishop_attacks(m.king, occupied) & (p.pieces[P_BISHOP] | p.pieces[P_QUEEN])) |
              (g.knight[m.king] & p.pieces[P_KNIGHT]) | (g.pawn_attacks[Us][m.king] & p.pieces[P_PAWN])) &
             enemy);
}

// Destinations of the pawns' legal moves other than en passant, by kind of move.
struct PawnTargets {
    uint64_t push, double_push, west, east;
};

template <int32_t Us>
inline PawnTargets pawn_targets(const CountPosition& p, const NodeMasks& m) {
    const uint64_t pawns = p.pieces[P_PAWN] & m.own, empty = ~m.occupied;
    // A pawn pinned on a diagonal cannot advance; one pinned on a rook line only along it.
    const uint64_t advancing = pawns & ~m.pin_diag;
    const uint64_t single =
        (forward<Us>(advancing & ~m.pin_line) | (forward<Us>(advancing & m.pin_line) & m.pin_line)) & empty;
    // A pawn pinned on a rook line cannot capture; one pinned on a diagonal only along it.
    const uint64_t taking = pawns & ~m.pin_line, free_taking = taking & ~m.pin_diag,
                   pinned_taking = taking & m.pin_diag;
    PawnTargets t;
    t.push = single & m.target;
    t.double_push = forward<Us>(single & crossing_rank<Us>()) & empty & m.target;
    t.west = (forward_west<Us>(free_taking) | (forward_west<Us>(pinned_taking) & m.pin_diag)) & m.enemy & m.target;
    t.east = (forward_east<Us>(free_taking) | (forward_east<Us>(pinned_taking) & m.pin_diag)) & m.enemy & m.target;
    return t;
}

// The own pawns that could take en passant (the target's diagonal neighbours behind it).
template <int32_t Us>
inline uint64_t en_passant_takers(const CountPosition& p, const NodeMasks& m) {
    return p.ep == NO_EP ? 0 : bit_geometry.pawn_attacks[Us ^ 1][p.ep] & p.pieces[P_PAWN] & m.own;
}

// Calls visit(piece, from, targets) for each knight, bishop, rook and queen of Us that may move,
// with the destinations of its legal moves: the knights, then the diagonal moves of bishops and
// queens, then the rook-line moves of rooks and queens (a queen comes twice).
template <int32_t Us, typename Visit>
inline void for_each_piece_targets(const CountPosition& p, const NodeMasks& m, Visit&& visit) {
    const BitGeometry& g = bit_geometry;
    const uint64_t pinned = m.pin_line | m.pin_diag;
    for (uint64_t b = p.pieces[P_KNIGHT] & m.own & ~pinned; b; b &= b - 1) {
        const int32_t s = lowest_square(b);
        visit(P_KNIGHT, s, g.knight[s] & m.target);
    }
    for (uint64_t b = (p.pieces[P_BISHOP] | p.pieces[P_QUEEN]) & m.own & ~m.pin_line; b; b &= b - 1) {
        const int32_t s = lowest_square(b);
        uint64_t a = bishop_attacks(s, m.occupied) & m.target;
        if (m.pin_diag & bit(s)) a &= m.pin_diag;
        visit(p.pieces[P_QUEEN] & bit(s) ? P_QUEEN : P_BISHOP, s, a);
    }
    for (uint64_t b = (p.pieces[P_ROOK] | p.pieces[P_QUEEN]) & m.own & ~m.pin_diag; b; b &= b - 1) {
        const int32_t s = lowest_square(b);
        uint64_t a = rook_attacks(s, m.occupied) & m.target;
        if (m.pin_line & bit(s)) a &= m.pin_line;
        visit(p.pieces[P_QUEEN] & bit(s) ? P_QUEEN : P_ROOK, s, a);
    }
}

// ---- The last ply: legal moves counted.

template <int32_t Us>
uint64_t count_moves(const CountPosition& p) {
    const NodeMasks m = node_masks<Us>(p);
    uint64_t n = uint64_t(bit_count(king_targets<Us>(p, m)));
    if (!m.target) return n;
    if (!m.in_check && (p.castle & own_castle_rights<Us>())) {
        n += castle_legal<Us>(p, m, castle_rules[2 * Us]);
        n += castle_legal<Us>(p, m, castle_rules[2 * Us + 1]);
    }
    const PawnTargets t = pawn_targets<Us>(p, m);
    constexpr uint64_t last = promotion_rank<Us>();
    // A promotion is four moves.
    n += uint64_t(bit_count(t.push) + bit_count(t.double_push) + bit_count(t.west) + bit_count(t.east));
    n += 3 * uint64_t(bit_count(t.push & last) + bit_count(t.west & last) + bit_count(t.east & last));
    for_each_piece_targets<Us>(p, m, [&](int32_t, int32_t, uint64_t targets) { n += uint64_t(bit_count(targets)); });
    for (uint64_t b = en_passant_takers<Us>(p, m); b; b &= b - 1) n += en_passant_legal<Us>(p, m, lowest_square(b));
    return n;
}

// ---- Every legal move with the position it leads to (copy-make).

// piece moves from from to to, becoming placed there; whatever stood on to is taken.
template <int32_t Us>
inline CountPosition play(const CountPosition& p, int32_t piece, int32_t placed, int32_t from, int32_t to) {
    CountPosition c = p;
    const uint64_t from_bit = bit(from), to_bit = bit(to);
    for (uint64_t& b : c.pieces) b &= ~to_bit;
    c.colors[Us ^ 1] &= ~to_bit;
    c.pieces[piece] ^= from_bit;
    c.pieces[placed] |= to_bit;
    c.colors[Us] ^= from_bit | to_bit;
    c.castle &= castle_keep_mask[from] & castle_keep_mask[to];
    c.ep = NO_EP;
    c.side = Us ^ 1;
    return c;
}

// Calls visit(position after, move word) for every legal move of p; the move words carry the
// bits generate_moves gives the same moves.
template <int32_t Us, typename Visit>
inline void for_each_move(const CountPosition& p, Visit&& visit) {
    const NodeMasks m = node_masks<Us>(p);
    auto capture_bit = [&](int32_t to) { return int32_t(m.enemy >> to & 1) * MB_CAPTURE; };
    for (uint64_t b = king_targets<Us>(p, m); b; b &= b - 1) {
        const int32_t to = lowest_square(b);
        visit(play<Us>(p, P_KING, P_KING, m.king, to), make_move_word(m.king, to, 0, capture_bit(to)));
    }
    if (!m.target) return;
    if (!m.in_check && (p.castle & own_castle_rights<Us>())) {
        for (int32_t wing = 0; wing < 2; wing++) {
            const CastleRule& w = castle_rules[2 * Us + wing];
            if (!castle_legal<Us>(p, m, w)) continue;
            CountPosition c = play<Us>(p, P_KING, P_KING, w.king_from, w.king_to);
            c.pieces[P_ROOK] ^= bit(w.rook_from) | bit(w.rook_to);
            c.colors[Us] ^= bit(w.rook_from) | bit(w.rook_to);
            visit(c, make_move_word(w.king_from, w.king_to, 0, MB_CASTLE));
        }
    }
    const PawnTargets t = pawn_targets<Us>(p, m);
    constexpr uint64_t last = promotion_rank<Us>();
    constexpr int32_t step = push_step<Us>();
    auto pawn_moves = [&](uint64_t targets, int32_t from_offset, int32_t bits) {
        for (uint64_t b = targets & ~last; b; b &= b - 1) {
            const int32_t to = lowest_square(b), from = to - from_offset;
            visit(play<Us>(p, P_PAWN, P_PAWN, from, to), make_move_word(from, to, 0, bits));
        }
        for (uint64_t b = targets & last; b; b &= b - 1) {
            const int32_t to = lowest_square(b), from = to - from_offset;
            for (int32_t q = P_KNIGHT; q <= P_QUEEN; q++)
                visit(play<Us>(p, P_PAWN, q, from, to), make_move_word(from, to, q, bits | MB_PROMOTE));
        }
    };
    pawn_moves(t.push, step, MB_PAWN);
    pawn_moves(t.west, step - 1, MB_PAWN | MB_CAPTURE);
    pawn_moves(t.east, step + 1, MB_PAWN | MB_CAPTURE);
    for (uint64_t b = t.double_push; b; b &= b - 1) {
        const int32_t to = lowest_square(b), from = to - 2 * step;
        CountPosition c = play<Us>(p, P_PAWN, P_PAWN, from, to);
        c.ep = to - step;
        visit(c, make_move_word(from, to, 0, MB_PAWN | MB_DOUBLE_PUSH));
    }
    auto piece_moves = [&](int32_t piece, int32_t from, uint64_t targets) {
        for (uint64_t b = targets; b; b &= b - 1) {
            const int32_t to = lowest_square(b);
            visit(play<Us>(p, piece, piece, from, to), make_move_word(from, to, 0, capture_bit(to)));
        }
    };
    for_each_piece_targets<Us>(p, m, piece_moves);
    for (uint64_t b = en_passant_takers<Us>(p, m); b; b &= b - 1) {
        const int32_t from = lowest_square(b);
        if (!en_passant_legal<Us>(p, m, from)) continue;
        const int32_t victim = p.ep - step;
        CountPosition c = play<Us>(p, P_PAWN, P_PAWN, from, p.ep);
        c.pieces[P_PAWN] ^= bit(victim);
        c.colors[Us ^ 1] ^= bit(victim);
        visit(c, make_move_word(from, p.ep, 0, MB_PAWN | MB_CAPTURE | MB_EN_PASSANT));
    }
}

template <int32_t Us>
uint64_t count_tree(const CountPosition& p, int32_t depth) {
    if (depth == 1) return count_moves<Us>(p);
    uint64_t total = 0;
    for_each_move<Us>(p, [&](const CountPosition& c, Move) {
        total += depth == 2 ? count_moves<Us ^ 1>(c) : count_tree<Us ^ 1>(c, depth - 1);
    });
    return total;
}

}  // namespace

uint64_t count_leaves(const CountPosition& p, int32_t depth) {
    if (depth <= 0) return 1;
    return p.side == WHITE ? count_tree<WHITE>(p, depth) : count_tree<BLACK>(p, depth);
}

uint64_t count_legal_moves(const CountPosition& p) { return count_leaves(p, 1); }

std::vector<CountMove> list_count_moves(const CountPosition& p) {
    std::vector<CountMove> out;
    auto keep = [&](const CountPosition& c, Move move) { out.push_back({move, c}); };
    if (p.side == WHITE)
        for_each_move<WHITE>(p, keep);
    else
        for_each_move<BLACK>(p, keep);
    return out;
}

}  // namespace orza

#if defined(ORZA_ASKS_POPCNT)
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace orza {

namespace {

bool counter_runs_here() {
    static const bool runs = processor_counts_bits();
    return runs;
}

// take_count_position on the derived state as it stands.
bool take_derived(const Position& pos, CountPosition& p) {
    if (!counter_runs_here()) return false;
    if (pos.side_to_move != WHITE && pos.side_to_move != BLACK) return false;
    const uint64_t occupied = pos.color_bits[WHITE] | pos.color_bits[BLACK];
    for (int32_t c = 0; c < 2; c++) {
        const uint64_t kings = pos.piece_bits[P_KING] & pos.color_bits[c];
        if (!kings || (kings & (kings - 1))) return false;
    }
    if (pos.piece_bits[P_PAWN] & (0xffull | 0xffull << 56)) return false;
    if (king_in_check_synced(pos, pos.side_to_move ^ 1)) return false;
    // Each right with its king and rook at home.
    const int32_t rights = pos.castle_rights & 15;
    for (const CastleRule& rule : castle_rules) {
        if (!(rights & rule.right)) continue;
        const uint64_t own = pos.color_bits[rule.color];
        if (!(own & pos.piece_bits[P_KING] & bit(rule.king_from)) ||
            !(own & pos.piece_bits[P_ROOK] & bit(rule.rook_from)))
            return false;
    }
    // The target of a double push just made: empty, on the third rank of the side that made it,
    // with its pawn in front.
    int32_t ep = NO_EP;
    if (pos.ep_target >= 0 && pos.ep_target <= 63) {
        const int32_t victim = pos.side_to_move == WHITE ? pos.ep_target + 8 : pos.ep_target - 8;
        const bool on_rank = pos.side_to_move == WHITE ? pos.ep_target >= 16 && pos.ep_target < 24
                                                       : pos.ep_target >= 40 && pos.ep_target < 48;
        if (!on_rank || (occupied & bit(pos.ep_target)) ||
            !(pos.color_bits[pos.side_to_move ^ 1] & pos.piece_bits[P_PAWN] & bit(victim)))
            return false;
        ep = pos.ep_target;
    }
    for (int32_t k = 0; k < 6; k++) p.pieces[k] = pos.piece_bits[k];
    p.colors[WHITE] = pos.color_bits[WHITE];
    p.colors[BLACK] = pos.color_bits[BLACK];
    p.side = pos.side_to_move;
    p.castle = rights;
    p.ep = ep;
    return true;
}

// perft with the counter on every subtree it takes and perft's own steps on the plies it does
// not (at the last ply perft itself), so that the engine sees the same moves made and unmade.
uint64_t count_or_play(Position& pos, int32_t depth) {
    CountPosition p;
    if (take_derived(pos, p)) return count_leaves(p, depth);
    if (depth == 1) return perft(pos, 1);
    generate_moves_synced(pos);
    const int32_t first = pos.ply_move_start[pos.search_ply], end = pos.ply_move_start[pos.search_ply + 1];
    uint64_t total = 0;
    for (int32_t i = first; i < end; i++) {
        if (!make_move_synced(pos, pos.move_stack[i].move)) continue;
        total += count_or_play(pos, depth - 1);
        unmake_move(pos);
    }
    return total;
}

}  // namespace

bool take_count_position(Position& pos, CountPosition& p) {
    sync_board_state(pos);
    return take_derived(pos, p);
}

uint64_t perft_count(Position& pos, int32_t depth) {
    if (depth <= 0) return 1;
    if (!counter_runs_here()) return perft(pos, depth);
    sync_board_state(pos);
    return count_or_play(pos, depth);
}

}  // namespace orza
