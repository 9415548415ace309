// Making and unmaking moves. The undo record saves every scalar, so unmake is plain copies.
#include "position/makemove.h"

#include "position/attacks.h"
#include "position/keys.h"

namespace orza {

namespace {

// Castling by the king's destination: squares that must be empty, squares that must not be
// attacked, and the rook's home and castled squares.
struct CastleRule {
    int32_t king_to;
    int32_t empty[3];
    int32_t empty_count;
    int32_t safe[2];
    int32_t rook_from;
    int32_t rook_to;
};

constexpr CastleRule castle_rules[4] = {
    {62, {61, 62, 0}, 2, {61, 62}, 63, 61},
    {58, {57, 58, 59}, 3, {58, 59}, 56, 59},
    {6, {5, 6, 0}, 2, {5, 6}, 7, 5},
    {2, {1, 2, 3}, 3, {2, 3}, 0, 3},
};

const CastleRule& castle_rule(int32_t king_to) {
    switch (king_to) {
        case 62: return castle_rules[0];
        case 58: return castle_rules[1];
        case 6: return castle_rules[2];
        default: return castle_rules[3];
    }
}

int32_t find_king(int32_t colour) {
    for (int32_t k = 0; k < 64; k++)
        if (board_piece[k] == P_KING && board_color[k] == colour) return k;
    return -1;
}

}  // namespace

int32_t make_move(Move m) {
    int32_t from = move_from(m), to = move_to(m), bits = move_bits(m);

    // Castling is tested before anything changes: not out of, through or into check.
    if (bits & MB_CASTLE) {
        int32_t king = find_king(side_to_move);
        if (king == -1 || square_attacked(king, side_to_move ^ 1)) return 0;
        const CastleRule& rule = castle_rule(to);
        for (int32_t i = 0; i < rule.empty_count; i++)
            if (board_color[rule.empty[i]] != VACANT) return 0;
        for (int32_t sq : rule.safe)
            if (square_attacked(sq, opponent)) return 0;
        board_color[rule.rook_to] = board_color[rule.rook_from];
        board_piece[rule.rook_to] = board_piece[rule.rook_from];
        board_color[rule.rook_from] = VACANT;
        board_piece[rule.rook_from] = VACANT;
    }

    search_ply++;
    game_record[game_ply] = {m, board_piece[to], castle_rights, ep_target, halfmove_clock, position_key};
    game_ply++;

    castle_rights = castle_rights & castle_keep_mask[from] & castle_keep_mask[to];
    if (bits & MB_DOUBLE_PUSH)
        ep_target = side_to_move == WHITE ? to + 8 : to - 8;
    else
        ep_target = -1;
    halfmove_clock = (bits & (MB_CAPTURE | MB_PAWN)) ? 0 : halfmove_clock + 1;

    board_color[to] = side_to_move;
    board_piece[to] = (bits & MB_PROMOTE) ? move_promotion(m) : board_piece[from];
    board_color[from] = VACANT;
    board_piece[from] = VACANT;
    if (bits & MB_EN_PASSANT) {
        int32_t victim = side_to_move == WHITE ? to + 8 : to - 8;
        board_color[victim] = VACANT;
        board_piece[victim] = VACANT;
    }

    side_to_move ^= 1;
    opponent ^= 1;

    if (king_in_check(opponent)) {
        unmake_move();
        return 0;
    }
    compute_position_key();
    return 1;
}

void unmake_move() {
    side_to_move ^= 1;
    search_ply--;
    opponent ^= 1;
    game_ply--;
    const UndoRecord& r = game_record[game_ply];
    int32_t from = move_from(r.move), to = move_to(r.move), bits = move_bits(r.move);

    castle_rights = r.saved_castle_rights;
    ep_target = r.saved_ep_target;
    halfmove_clock = r.saved_halfmove_clock;
    position_key = r.saved_position_key;

    board_color[from] = side_to_move;
    board_piece[from] = (bits & MB_PROMOTE) ? P_PAWN : board_piece[to];
    if (r.captured_piece == VACANT) {
        board_color[to] = VACANT;
        board_piece[to] = VACANT;
    } else {
        board_piece[to] = r.captured_piece;
        board_color[to] = opponent;
    }
    if (bits & MB_CASTLE) {
        const CastleRule& rule = castle_rule(to);
        board_color[rule.rook_from] = side_to_move;
        board_piece[rule.rook_from] = P_ROOK;
        board_color[rule.rook_to] = VACANT;
        board_piece[rule.rook_to] = VACANT;
    }
    if (bits & MB_EN_PASSANT) {
        int32_t victim = side_to_move == WHITE ? to + 8 : to - 8;
        board_color[victim] = opponent;
        board_piece[victim] = P_PAWN;
    }
}

}  // namespace orza
