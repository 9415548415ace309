// SPDX-License-Identifier: MIT
// Board model: square, colour, piece and move encodings and the position with its game.
#pragma once

#include <cstdint>

namespace orza {

// Colours and pieces. VACANT marks both an empty square's colour and its piece.
constexpr int32_t WHITE = 0;
constexpr int32_t BLACK = 1;
constexpr int32_t VACANT = 6;

constexpr int32_t P_PAWN = 0;
constexpr int32_t P_KNIGHT = 1;
constexpr int32_t P_BISHOP = 2;
constexpr int32_t P_ROOK = 3;
constexpr int32_t P_QUEEN = 4;
constexpr int32_t P_KING = 5;

// A move is one 32-bit word: from (bits 0-7), to (8-15), promotion piece (16-23), move bits (24-31).
using Move = uint32_t;
constexpr Move NO_MOVE = 0;

constexpr int32_t MB_CAPTURE = 1;
constexpr int32_t MB_CASTLE = 2;
constexpr int32_t MB_EN_PASSANT = 4;
constexpr int32_t MB_DOUBLE_PUSH = 8;
constexpr int32_t MB_PAWN = 16;
constexpr int32_t MB_PROMOTE = 32;

constexpr Move make_move_word(int32_t from, int32_t to, int32_t promotion, int32_t bits) {
    return Move(from) | Move(to) << 8 | Move(promotion) << 16 | Move(bits) << 24;
}
constexpr int32_t move_from(Move m) { return int32_t(m & 0xff); }
constexpr int32_t move_to(Move m) { return int32_t(m >> 8 & 0xff); }
constexpr int32_t move_promotion(Move m) { return int32_t(m >> 16 & 0xff); }
constexpr int32_t move_bits(Move m) { return int32_t(m >> 24); }

struct ScoredMove {
    Move move;
    int32_t order_score;
};

struct UndoRecord {
    Move move;
    int32_t captured_piece;
    int32_t saved_castle_rights;
    int32_t saved_ep_target;
    int32_t saved_halfmove_clock;
    uint32_t saved_position_key;
};

// Per-ply slots of the search (plies 0 to 31).
constexpr int32_t PLY_CAPACITY = 32;
// Most pseudo-legal moves one position can produce. A side never has more than 16 pieces
// (no move adds one, and set-up refuses more), so at most 15 non-king pieces of which each
// reaches at most 27 squares (a queen in the centre; a pawn makes at most 3 x 4 = 12 promotion
// entries), plus 8 king steps, 2 castling candidates and 2 en-passant captures: 417.
constexpr int32_t MAX_MOVES_PER_PLY = 420;
constexpr int32_t MOVE_STACK_CAPACITY = PLY_CAPACITY * MAX_MOVES_PER_PLY;
// Longer than any game the fifty-move rule allows (11,898 plies) plus a search line.
constexpr int32_t GAME_RECORD_CAPACITY = 12000;

// The derived state before the move of the undo record of the same index (see makemove.cpp).
struct DerivedRecord {
    uint64_t color[2];
    uint64_t piece[6];
    uint32_t key;
};

// History counters [from][to]: the ordering score of quiet moves; a search fills its own.
using HistoryTable = int32_t[64][64];
// The table a position's generator reads when no search has lent it one: all zero.
extern const HistoryTable no_history;

// One position and its game: the board, the game record, the move lists of the search plies and
// the state derived from the board. Large (the game record alone holds 12000 entries): kept in
// static storage or on the heap, never on the stack. A value-initialised Position is all zero.
struct Position {
    int32_t board_color[64];
    int32_t board_piece[64];
    int32_t side_to_move;
    int32_t castle_rights;
    int32_t ep_target;
    int32_t halfmove_clock;
    uint32_t position_key;
    int32_t search_ply;
    int32_t game_ply;

    // Derived state, kept in step with the arrays above by make_move and unmake_move and rebuilt
    // from them by sync_board_state. Bit s stands for square s; index VACANT of the two bitboard
    // arrays is scratch that nothing reads, so that an empty square can be cleared without a
    // test.
    uint64_t color_bits[7];
    uint64_t piece_bits[7];
    // The key of the board as it stands; position_key takes this value after every legal move.
    uint32_t board_key;

    // The ordering scores of quiet moves, read by the generator: the history of the search
    // that owns the position (set by the search and its owner), else no_history.
    const int32_t (*history)[64] = no_history;

    int32_t ply_move_start[PLY_CAPACITY + 1];
    ScoredMove move_stack[MOVE_STACK_CAPACITY];
    // The scores of the lists as the search's selection compares them (movegen.cpp).
    int32_t selection_keys[MOVE_STACK_CAPACITY + 4];
    UndoRecord game_record[GAME_RECORD_CAPACITY];
    DerivedRecord derived_record[GAME_RECORD_CAPACITY];
};

// Puts p back to a freshly value-initialised state (all zero, no history lent), in place.
void clear_position(Position& p);

// Rebuilds the derived state from board_color, board_piece, side_to_move and ep_target. The
// public entry points of generation, attack tests, make_move, evaluation, perft and the search
// call it first, so that a board written straight into the arrays is taken as it stands.
void sync_board_state(Position& pos);

extern const int32_t start_color[64];
extern const int32_t start_piece[64];

// Puts a position on the board: the squares from colors and pieces, the side to move, the
// castling rights, the en-passant target (-1 for none) and the half-move clock, with an empty
// game record and the key worked out (moves are not generated).
void set_up_board(Position& pos, const int32_t colors[64], const int32_t pieces[64], int32_t side, int32_t castling,
                  int32_t ep, int32_t clock);

// Puts the game state into the initial position (moves are not generated).
void reset_board(Position& pos);

// Makes side the side to move and generates its moves (true). Refused, with nothing changed
// (false), when the side that would no longer be to move stands in check, since its king could
// then be taken. When the side changes, the en-passant target, which belonged to the side that
// was to move, is dropped; the game record stays, and a take-back gives each move back to the
// colour that played it.
bool set_side_to_move(Position& pos, int32_t side);

}  // namespace orza
