// SPDX-License-Identifier: MIT
// Making and unmaking moves. The undo record saves every scalar, so unmake is plain copies. Every
// change of the board arrays changes the bitboards and the board's key with it; so the key of a
// new position is the old key with the changed squares, the side and the en-passant square
// exchanged, which always equals the key computed from scratch. Beside each undo record,
// make_move saves the derived state as it was, which unmake copies back for an ordinary move;
// castling and en passant, which put back a rook or a pawn whatever stood there before, take the
// changed squares back out of the derived state one by one instead.
#include "position/makemove.h"

#include <cstring>

#include "position/attacks.h"
#include "position/keys.h"

namespace orza {

namespace {

inline uint32_t ep_key(int32_t ep) { return ep == -1 ? 0 : ep_keys[ep]; }

// Empties square s, taking whatever stood there out of the derived state.
inline void clear_square(Position& pos, int32_t s) {
    int32_t c = pos.board_color[s], p = pos.board_piece[s];
    if (c != VACANT) {
        uint64_t b = uint64_t(1) << s;
        pos.color_bits[c] ^= b;
        pos.piece_bits[p] ^= b;
        pos.board_key ^= piece_keys[c][p][s];
    }
    pos.board_color[s] = VACANT;
    pos.board_piece[s] = VACANT;
}

// Puts piece p of colour c on the empty square s.
inline void put_square(Position& pos, int32_t s, int32_t c, int32_t p) {
    uint64_t b = uint64_t(1) << s;
    pos.color_bits[c] |= b;
    pos.piece_bits[p] |= b;
    pos.board_key ^= piece_keys[c][p][s];
    pos.board_color[s] = c;
    pos.board_piece[s] = p;
}

// Saves what unmake_move restores of the move m about to be played, which takes captured off its
// destination (VACANT: nothing): the scalars in the game record, the derived state beside them;
// and counts the ply.
inline void save_undo(Position& pos, Move m, int32_t captured) {
    pos.search_ply++;
    pos.game_record[pos.game_ply] = {
        m, captured, pos.castle_rights, pos.ep_target, pos.halfmove_clock, pos.position_key};
    DerivedRecord& saved = pos.derived_record[pos.game_ply];
    std::memcpy(saved.color, pos.color_bits, sizeof saved.color);
    std::memcpy(saved.piece, pos.piece_bits, sizeof saved.piece);
    saved.key = pos.board_key;
    pos.game_ply++;
}

// Plays m on the board and the derived state, castling's rook included; the caller has made
// castling's tests. Leaves position_key as it was.
inline void play_move(Position& pos, Move m) {
    const int32_t from = move_from(m), to = move_to(m), bits = move_bits(m);
    const int32_t us = pos.side_to_move;

    const int32_t moving = pos.board_piece[from], captured = pos.board_piece[to];
    save_undo(pos, m, captured);

    if (bits & MB_CASTLE) {
        const CastleRule& rule = castle_rule_to(to);
        int32_t rc = pos.board_color[rule.rook_from], rp = pos.board_piece[rule.rook_from];
        clear_square(pos, rule.rook_from);
        if (rc != VACANT) put_square(pos, rule.rook_to, rc, rp);
    }

    pos.castle_rights = pos.castle_rights & castle_keep_mask[from] & castle_keep_mask[to];
    const int32_t old_ep = pos.ep_target;
    if (bits & MB_DOUBLE_PUSH)
        pos.ep_target = us == WHITE ? to + 8 : to - 8;
    else
        pos.ep_target = -1;
    pos.halfmove_clock = (bits & (MB_CAPTURE | MB_PAWN)) ? 0 : pos.halfmove_clock + 1;

    // The piece on from (the mover's, as on every generated move) goes to to, over whatever
    // stood there.
    const uint64_t from_bit = uint64_t(1) << from, to_bit = uint64_t(1) << to;
    uint32_t key = pos.board_key ^ side_key ^ ep_key(old_ep) ^ ep_key(pos.ep_target);
    if (captured != VACANT) {
        const int32_t victim = pos.board_color[to];
        pos.color_bits[victim] ^= to_bit;
        pos.piece_bits[captured] ^= to_bit;
        key ^= piece_keys[victim][captured][to];
    }
    int32_t placed = moving;
    if (bits & MB_PROMOTE) placed = move_promotion(m);
    pos.color_bits[us] ^= from_bit | to_bit;
    pos.piece_bits[moving] ^= from_bit;
    pos.piece_bits[placed] ^= to_bit;
    pos.board_key = key ^ piece_keys[us][moving][from] ^ piece_keys[us][placed][to];
    pos.board_color[to] = us;
    pos.board_piece[to] = placed;
    pos.board_color[from] = VACANT;
    pos.board_piece[from] = VACANT;
    if (bits & MB_EN_PASSANT) clear_square(pos, us == WHITE ? to + 8 : to - 8);

    pos.side_to_move ^= 1;
}

// Castling is tested before anything changes: not out of, through or into check.
inline bool castling_allowed(Position& pos, int32_t king_to) {
    const int32_t us = pos.side_to_move;
    uint64_t kings = pos.piece_bits[P_KING] & pos.color_bits[us];
    if (!kings || square_attacked_synced(pos, lowest_square(kings), us ^ 1)) return false;
    const CastleRule& rule = castle_rule_to(king_to);
    if ((pos.color_bits[WHITE] | pos.color_bits[BLACK]) & rule.empty) return false;
    for (int32_t sq : rule.safe)
        if (square_attacked_synced(pos, sq, pos.side_to_move ^ 1)) return false;
    return true;
}

}  // namespace

bool make_move_synced(Position& pos, Move m) {
    if ((move_bits(m) & MB_CASTLE) && !castling_allowed(pos, move_to(m))) return 0;
    play_move(pos, m);
    if (king_in_check_synced(pos, pos.side_to_move ^ 1)) {
        unmake_move(pos);
        return 0;
    }
    pos.position_key = pos.board_key;
    return 1;
}

namespace {

// play_move for an ordinary move (no castling, no en passant), written out; full: the keys,
// the castling rights and the halfmove clock too.
template <bool full>
inline void play_ordinary(Position& pos, Move m) {
    const int32_t from = move_from(m), to = move_to(m), bits = move_bits(m);
    const int32_t us = pos.side_to_move, them = us ^ 1;
    const int32_t moving = pos.board_piece[from], captured = pos.board_piece[to];
    const int32_t placed = (bits & MB_PROMOTE) ? move_promotion(m) : moving;
    save_undo(pos, m, captured);
    if (full) {
        pos.castle_rights &= castle_keep_mask[from] & castle_keep_mask[to];
        pos.halfmove_clock = (bits & (MB_CAPTURE | MB_PAWN)) ? 0 : pos.halfmove_clock + 1;
    }
    const int32_t old_ep = pos.ep_target;
    pos.ep_target = (bits & MB_DOUBLE_PUSH) ? (us == WHITE ? to + 8 : to - 8) : -1;
    const uint64_t from_bit = uint64_t(1) << from, to_bit = uint64_t(1) << to;
    pos.color_bits[us] ^= from_bit | to_bit;
    pos.piece_bits[moving] ^= from_bit;
    pos.piece_bits[placed] ^= to_bit;
    if (captured != VACANT) {
        pos.color_bits[them] ^= to_bit;
        pos.piece_bits[captured] ^= to_bit;
    }
    if (full) {
        uint32_t key = pos.board_key ^ side_key ^ ep_key(old_ep) ^ ep_key(pos.ep_target) ^
                       piece_keys[us][moving][from] ^ piece_keys[us][placed][to];
        if (captured != VACANT) key ^= piece_keys[them][captured][to];
        pos.board_key = key;
        pos.position_key = key;
    }
    pos.board_color[to] = us;
    pos.board_piece[to] = placed;
    pos.board_color[from] = VACANT;
    pos.board_piece[from] = VACANT;
    pos.side_to_move = them;
}

}  // namespace

void make_legal_move(Position& pos, Move m) { play_ordinary<true>(pos, m); }

void make_capture_search_move(Position& pos, Move m) { play_ordinary<false>(pos, m); }

bool make_move(Position& pos, Move m) {
    // A word that names no square, does not move a piece of the side to move, promotes to no
    // piece or takes en passant off the board (never a generated move) is refused and changes
    // nothing.
    int32_t from = move_from(m), to = move_to(m), bits = move_bits(m);
    if (from > 63 || to > 63 || from == to) return 0;
    if (pos.board_color[from] != pos.side_to_move || pos.board_piece[from] > P_KING) return 0;
    if ((bits & MB_PROMOTE) && move_promotion(m) > P_KING) return 0;
    int32_t victim = pos.side_to_move == WHITE ? to + 8 : to - 8;
    if ((bits & MB_EN_PASSANT) && (victim < 0 || victim > 63)) return 0;
    sync_board_state(pos);
    return make_move_synced(pos, m);
}

namespace {

// unmake_move for castling and en passant, from the scalars on: the arrays and the derived state
// square by square.
__attribute__((noinline)) void unmake_special(Position& pos, const UndoRecord& r, int32_t ep_now) {
    const int32_t from = move_from(r.move), to = move_to(r.move), bits = move_bits(r.move);
    const int32_t us = pos.side_to_move, them = pos.side_to_move ^ 1;
    uint32_t key = pos.board_key ^ side_key ^ ep_key(ep_now) ^ ep_key(r.saved_ep_target);
    // The mover's piece on to (as make_move left it) goes back to from; to gets the captured
    // piece back, or is emptied.
    // (A board changed since the move was made, which only a caller writing the arrays can do,
    // may hold no piece on to: the arrays are restored as ever, the derived state is rebuilt by
    // the next public entry point, and no table is read out of its bounds.)
    const int32_t placed = pos.board_piece[to] <= P_KING ? pos.board_piece[to] : P_PAWN;
    const int32_t back = (bits & MB_PROMOTE) ? P_PAWN : placed;
    const uint64_t from_bit = uint64_t(1) << from, to_bit = uint64_t(1) << to;
    pos.color_bits[us] ^= from_bit | to_bit;
    pos.piece_bits[placed] ^= to_bit;
    pos.piece_bits[back] ^= from_bit;
    key ^= piece_keys[us][placed][to] ^ piece_keys[us][back][from];
    pos.board_color[from] = us;
    pos.board_piece[from] = (bits & MB_PROMOTE) ? P_PAWN : pos.board_piece[to];
    const int32_t captured = r.captured_piece;
    if (captured != VACANT) {
        pos.color_bits[them] |= to_bit;
        pos.piece_bits[captured] |= to_bit;
        key ^= piece_keys[them][captured][to];
        pos.board_color[to] = them;
        pos.board_piece[to] = captured;
    } else {
        pos.board_color[to] = VACANT;
        pos.board_piece[to] = VACANT;
    }
    pos.board_key = key;
    if (bits & MB_CASTLE) {
        const CastleRule& rule = castle_rule_to(to);
        clear_square(pos, rule.rook_from);
        put_square(pos, rule.rook_from, us, P_ROOK);
        clear_square(pos, rule.rook_to);
    }
    if (bits & MB_EN_PASSANT) {
        int32_t victim = us == WHITE ? to + 8 : to - 8;
        clear_square(pos, victim);
        put_square(pos, victim, them, P_PAWN);
    }
}

}  // namespace

namespace {

// Takes back the ordinary move of record r (game_record[game_ply], with side_to_move already
// back): its two squares as they were, and the bitboards from the record beside it.
inline void restore_ordinary(Position& pos, const UndoRecord& r) {
    const int32_t from = move_from(r.move), to = move_to(r.move);
    pos.board_color[from] = pos.side_to_move;
    pos.board_piece[from] = (move_bits(r.move) & MB_PROMOTE) ? P_PAWN : pos.board_piece[to];
    pos.board_color[to] = r.captured_piece == VACANT ? VACANT : pos.side_to_move ^ 1;
    pos.board_piece[to] = r.captured_piece;
    const DerivedRecord& saved = pos.derived_record[pos.game_ply];
    pos.color_bits[WHITE] = saved.color[WHITE];
    pos.color_bits[BLACK] = saved.color[BLACK];
    for (int32_t p = 0; p < 6; p++) pos.piece_bits[p] = saved.piece[p];
}

}  // namespace

void unmake_move(Position& pos) {
    pos.search_ply--;
    pos.game_ply--;
    const UndoRecord& r = pos.game_record[pos.game_ply];
    // The move goes back to the colour that played it, the colour of the piece on its
    // destination: the same as swapping the sides, unless the side to move was changed by hand
    // since (XBoard's "white" and "black"). A board written since the move may hold no piece
    // there; the sides are swapped then.
    const int32_t mover = pos.board_color[move_to(r.move)];
    pos.side_to_move = mover == WHITE || mover == BLACK ? mover : pos.side_to_move ^ 1;
    const int32_t ep_now = pos.ep_target;
    pos.castle_rights = r.saved_castle_rights;
    pos.ep_target = r.saved_ep_target;
    pos.halfmove_clock = r.saved_halfmove_clock;
    pos.position_key = r.saved_position_key;
    if (move_bits(r.move) & (MB_CASTLE | MB_EN_PASSANT)) {
        unmake_special(pos, r, ep_now);
        return;
    }
    // An ordinary move: the arrays as they were, the derived state from its record.
    restore_ordinary(pos, r);
    pos.board_key = pos.derived_record[pos.game_ply].key;
}

bool is_legal_move(Position& pos, Move m) {
    if (!make_move(pos, m)) return false;
    unmake_move(pos);
    return true;
}

int32_t list_legal_moves(Position& pos, Move* moves) {
    int32_t n = 0;
    for (int32_t i = pos.ply_move_start[0]; i < pos.ply_move_start[1]; i++) {
        const Move m = pos.move_stack[i].move;
        if (!is_legal_move(pos, m)) continue;
        if (moves) moves[n] = m;
        n++;
    }
    return n;
}

bool play_game_move(Position& pos, Move m) {
    if (!make_move(pos, m)) return 0;
    pos.search_ply = 0;
    return 1;
}

void take_back_game_move(Position& pos) {
    unmake_move(pos);
    pos.search_ply = 0;
}

void unmake_capture_search_move(Position& pos) {
    pos.side_to_move ^= 1;
    pos.search_ply--;
    pos.game_ply--;
    const UndoRecord& r = pos.game_record[pos.game_ply];
    pos.ep_target = r.saved_ep_target;
    restore_ordinary(pos, r);
}

}  // namespace orza
